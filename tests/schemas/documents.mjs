// Hand-written documents with the verdict each schema must give them. The ones that must
// fail show that the schemas are strict: an extra key, a missing key, a wrong type, a value
// out of range each reject the document.

const installed = { assetStatus: 'installed', available: true, installed: true, locale: 'en-US', supported: true };
const segment = { endMs: 1480, startMs: 320, text: 'Hello', tokens: [{ endMs: 1460, startMs: 340, text: 'Hello' }] };
const transcription = { segments: [segment], text: 'Hello' };
const item = { text: 'Hello', confidence: 0.5, box: { x: 0.1, y: 0.75, width: 0.3, height: 0.05 } };
const withBox = (box) => ({ items: [{ ...item, box: { ...item.box, ...box } }] });
const withItem = (fields) => ({ items: [{ ...item, ...fields }] });
const withSegment = (fields) => ({ ...transcription, segments: [{ ...segment, ...fields }] });
const withToken = (fields) => withSegment({ tokens: [{ ...segment.tokens[0], ...fields }] });
const without = (object, key) => Object.fromEntries(Object.entries(object).filter(([k]) => k !== key));

export const documents = [
  // Status reports: every report the program can give passes.
  ['velloran-status', true, 'installed', installed],
  ['velloran-status', true, 'supported, not installed', { ...installed, assetStatus: 'supported', installed: false }],
  ['velloran-status', true, 'downloading', { ...installed, assetStatus: 'downloading', installed: false }],
  ['velloran-status', true, 'unknown asset state', { ...installed, assetStatus: 'unknown', installed: false }],
  ['velloran-status', true, 'service unavailable', { assetStatus: 'unavailable', available: false, installed: false, locale: 'en-US', reason: 'Apple Speech is unavailable on this Mac.', supported: false }],
  ['velloran-status', true, 'language unsupported', { assetStatus: 'unsupported', available: false, installed: false, locale: 'xx', reason: 'Apple Speech does not support the selected language on this Mac.', supported: false }],
  ['velloran-status', true, 'assets unavailable', { assetStatus: 'unsupported', available: false, installed: false, locale: 'en-US', reason: 'Apple Speech assets are unavailable for this language.', supported: false }],
  ['velloran-status', true, 'system too old, empty locale', { assetStatus: 'unsupported_os', available: false, installed: false, locale: '', reason: 'Apple Speech requires macOS 26 or newer.', supported: false }],
  ['velloran-status', false, 'an extra key', { ...installed, language: 'English' }],
  ['velloran-status', false, 'no locale', without(installed, 'locale')],
  ['velloran-status', false, 'no assetStatus', without(installed, 'assetStatus')],
  ['velloran-status', false, 'an asset state outside the list', { ...installed, assetStatus: 'ready' }],
  ['velloran-status', false, 'a boolean written as text', { ...installed, installed: 'true' }],
  ['velloran-status', false, 'a null reason', { ...installed, reason: null }],
  ['velloran-status', false, 'a reason on an installed report', { ...installed, reason: 'Apple Speech is unavailable on this Mac.' }],
  ['velloran-status', false, 'installed true with asset state supported', { ...installed, assetStatus: 'supported' }],
  ['velloran-status', false, 'unavailable without its reason', { assetStatus: 'unavailable', available: false, installed: false, locale: 'en-US', supported: false }],
  ['velloran-status', false, 'unavailable but available true', { assetStatus: 'unavailable', available: true, installed: false, locale: 'en-US', reason: 'Apple Speech is unavailable on this Mac.', supported: true }],
  ['velloran-status', false, 'a reason text of its own', { assetStatus: 'unsupported', available: false, installed: false, locale: 'xx', reason: 'No such language.', supported: false }],
  ['velloran-status', false, 'an array at the top', [installed]],

  // Transcriptions.
  ['velloran-transcription', true, 'no segments', { segments: [], text: '' }],
  ['velloran-transcription', true, 'one segment of one token', transcription],
  ['velloran-transcription', true, 'a segment without tokens', withSegment({ tokens: [] })],
  ['velloran-transcription', true, 'a token with its leading space', withToken({ text: ' world' })],
  ['velloran-transcription', true, 'a token of white space only', withToken({ text: ' ' })],
  ['velloran-transcription', true, 'inner line break in a segment', withSegment({ text: 'Hello\nworld' })],
  ['velloran-transcription', false, 'a fractional millisecond', withSegment({ endMs: 1480.5 })],
  ['velloran-transcription', false, 'a fractional token millisecond', withToken({ startMs: 340.25 })],
  ['velloran-transcription', false, 'milliseconds written as text', withSegment({ startMs: '320' })],
  ['velloran-transcription', false, 'a negative start', withSegment({ startMs: -1 })],
  ['velloran-transcription', false, 'an empty segment text', withSegment({ text: '' })],
  ['velloran-transcription', false, 'a segment text with a trailing space', withSegment({ text: 'Hello ' })],
  ['velloran-transcription', false, 'a segment text with a leading tab', withSegment({ text: '\tHello' })],
  ['velloran-transcription', false, 'a segment text ending in a no-break space', withSegment({ text: 'Hello\u00a0' })],
  ['velloran-transcription', false, 'an empty token text', withToken({ text: '' })],
  ['velloran-transcription', false, 'a token without text', { ...transcription, segments: [{ ...segment, tokens: [{ endMs: 1, startMs: 0 }] }] }],
  ['velloran-transcription', false, 'an extra key in a token', withToken({ confidence: 0.9 })],
  ['velloran-transcription', false, 'a segment without tokens key', { ...transcription, segments: [without(segment, 'tokens')] }],
  ['velloran-transcription', false, 'no text', without(transcription, 'text')],
  ['velloran-transcription', false, 'an extra key at the top', { ...transcription, locale: 'en-US' }],

  // Error documents.
  ['velloran-error', true, 'unknown command', { error: 'Unknown command: foo' }],
  ['velloran-error', false, 'an extra key', { error: 'Unknown command: foo', code: 1 }],
  ['velloran-error', false, 'a number', { error: 1 }],
  ['velloran-error', false, 'an empty object', {}],

  // Recognition requests.
  ['quistra-request', true, 'a one-pixel PNG', { image: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEANl9ngAAAAABJRU5ErkJggg==' }],
  ['quistra-request', true, 'one padding character', { image: 'QUJDREU=' }],
  ['quistra-request', false, 'base64 wrapped in lines', { image: 'QUJD\nREVG' }],
  ['quistra-request', false, 'a space at the end', { image: 'QUJDREVG ' }],
  ['quistra-request', false, 'a data-URL header', { image: 'data:image/png;base64,QUJDREVG' }],
  ['quistra-request', false, 'missing padding', { image: 'QUJDREU' }],
  ['quistra-request', false, 'the URL-safe alphabet', { image: 'QUJD-_VG' }],
  ['quistra-request', false, 'an empty image', { image: '' }],
  ['quistra-request', false, 'a null image', { image: null }],
  ['quistra-request', false, 'no image', {}],
  ['quistra-request', false, 'a member besides image', { image: 'QUJDREVG', format: 'png' }],

  // Recognition responses.
  ['quistra-response', true, 'the empty response', { items: [] }],
  ['quistra-response', true, 'one item', { items: [item] }],
  ['quistra-response', true, 'a box reaching below the image', withBox({ y: 1, height: 0.2 })],
  ['quistra-response', true, 'a box of zero width at the right edge', withBox({ x: 1, width: 0 })],
  ['quistra-response', true, 'a confidence above 1', withItem({ confidence: 1.25 })],
  ['quistra-response', true, 'a line item with inner white space', withItem({ text: 'Total:\t42' })],
  ['quistra-response', false, 'a box x of 1.5', withBox({ x: 1.5 })],
  ['quistra-response', false, 'a negative y', withBox({ y: -0.01 })],
  ['quistra-response', false, 'a width above 1', withBox({ width: 1.2 })],
  ['quistra-response', false, 'a box without height', { items: [{ ...item, box: without(item.box, 'height') }] }],
  ['quistra-response', false, 'an extra key in a box', withBox({ rotation: 0 })],
  ['quistra-response', false, 'a confidence written as text', withItem({ confidence: '0.5' })],
  ['quistra-response', false, 'a null confidence', withItem({ confidence: null })],
  ['quistra-response', false, 'an extra key in an item', withItem({ language: 'en' })],
  ['quistra-response', false, 'an empty text', withItem({ text: '' })],
  ['quistra-response', false, 'a text with a leading space', withItem({ text: ' Hello' })],
  ['quistra-response', false, 'a text ending in an ideographic space', withItem({ text: 'Hello\u3000' })],
  ['quistra-response', false, 'null items', { items: null }],
  ['quistra-response', false, 'an extra key at the top', { items: [], count: 0 }],
];
