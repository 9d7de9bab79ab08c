// Validates the documents that Velloran and Quistra write against the JSON Schemas in
// schemas/, with Ajv (draft 2020-12) as installed in this folder by `npm ci`.
//
//   node check.mjs documents
//   node check.mjs velloran-reports|velloran-transcribe|velloran-meeting|velloran-errors --velloran PATH
//   node check.mjs quistra|quistra-fixtures --quistra PATH
//
// Each program is run the way the host application runs it: from a folder of its own,
// arguments in, standard input in, standard output, standard error and exit status out.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { documents } from './documents.mjs';

let Ajv2020Module, addFormatsModule;
try {
  Ajv2020Module = (await import('ajv/dist/2020.js')).default;
  addFormatsModule = (await import('ajv-formats')).default;
} catch (error) {
  console.log(`FAIL Ajv is not installed in tests/schemas (scripts/setup.sh runs npm ci there): ${error.message}`);
  process.exit(1);
}
const Ajv2020 = Ajv2020Module.default ?? Ajv2020Module;
const addFormats = addFormatsModule.default ?? addFormatsModule;

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, '..', '..');
const schemaNames = ['velloran-status', 'velloran-transcription', 'velloran-error', 'quistra-request', 'quistra-response'];

function loadValidators() {
  const ajv = new Ajv2020({ strict: true, allErrors: true });
  addFormats(ajv);
  const validators = {};
  for (const name of schemaNames) {
    const schema = JSON.parse(fs.readFileSync(path.join(top, 'schemas', `${name}.schema.json`), 'utf8'));
    validators[name] = { validate: ajv.compile(schema), examples: schema.examples ?? [] };
  }
  return validators;
}

const validators = loadValidators();
const failures = [];
let checked = 0;

function fail(label, why) {
  failures.push(`${label}: ${why}`);
}

// Checks one parsed document against one schema; `expected` is the verdict it must get.
function expectVerdict(label, schemaName, document, expected) {
  checked += 1;
  const { validate } = validators[schemaName];
  const valid = validate(document);
  if (valid !== expected) {
    const errors = valid ? '' : ` (${validate.errors.map((e) => `${e.instancePath || '/'} ${e.message}`).join('; ')})`;
    fail(label, `${schemaName} ${valid ? 'accepted' : 'rejected'} ${JSON.stringify(document)}${errors}`);
  }
}

function parseDocument(label, text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    fail(label, `not JSON: ${JSON.stringify(text)} (${error.message})`);
    return undefined;
  }
}

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name} PATH`);
  return path.resolve(process.argv[at + 1]);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vq-schemas-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

function run(program, args, input) {
  const result = spawnSync(program, args, { cwd: work, input: input ?? '', timeout: 120000, maxBuffer: 64 << 20 });
  if (result.error) throw result.error;
  return { status: result.status, signal: result.signal, stdout: result.stdout.toString('utf8'), stderr: result.stderr.toString('utf8') };
}

// 16-bit mono PCM WAV of the given samples.
function wav(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(s, i * 2));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0); header.writeUInt32LE(36 + data.length, 4); header.write('WAVE', 8);
  header.write('fmt ', 12); header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 2, 28); header.writeUInt16LE(2, 32); header.writeUInt16LE(16, 34);
  header.write('data', 36); header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// --- Velloran -------------------------------------------------------------------------

function speechRecording() {
  const file = path.join(work, 'speech.wav');
  const flite = spawnSync('flite', ['-t', 'Good morning everyone. The budget review starts now.', '-o', file]);
  if (flite.error || flite.status !== 0) throw new Error('flite could not make a recording (scripts/setup.sh installs it)');
  return file;
}

const success = (schema, check) => ({ success: true, schema, check });
const failure = (message) => ({
  success: false,
  schema: 'velloran-error',
  check: (d) => message === undefined || d.error === message || `error is ${JSON.stringify(d.error)}, not ${JSON.stringify(message)}`,
});

// [label, arguments, expectation]: a success writes its document to standard output with exit
// status 0, a failure the error document to standard error with exit status 1.
const velloranScenarios = {
  'velloran-reports': () => [
    ['status', ['status'], success('velloran-status', (d) => (d.locale === 'en-US' && d.installed) || 'en-US not reported installed')],
    ['status --locale en_us (an equivalent identifier)', ['status', '--locale', 'en_us'], success('velloran-status', (d) => d.locale === 'en-US' || `locale ${d.locale}`)],
    ['status --locale xx-YY (an unknown locale)', ['status', '--locale', 'xx-YY'], success('velloran-status', (d) => !d.supported || 'xx-YY reported supported')],
    ['status --locale "" (an empty locale)', ['status', '--locale', ''], success('velloran-status')],
    ['install', ['install', '--locale', 'en-US'], success('velloran-status', (d) => d.installed || 'install did not report installed')],
    ['install an unknown locale', ['install', '--locale', 'xx-YY'], failure('Apple Speech is unavailable for xx-YY on this Mac.')],
  ],
  'velloran-transcribe': () => {
    const speech = speechRecording();
    const silence = path.join(work, 'silence.wav');
    fs.writeFileSync(silence, wav(new Array(16000).fill(0), 16000));
    return [
      ['transcribe a short recording', ['transcribe', '--input', speech], success('velloran-transcription', (d) => d.segments.length > 0 || 'no segment')],
      ['transcribe a second of silence', ['transcribe', '--input', silence], success('velloran-transcription', (d) => d.segments.length === 0 || 'segments from silence')],
      ['transcribe in an unknown locale', ['transcribe', '--locale', 'xx-YY', '--input', speech], failure('Apple Speech is unavailable for xx-YY on this Mac.')],
    ];
  },
  'velloran-meeting': () => {
    const meeting = path.join(top, 'samples', 'meeting.wav');
    const several = (d) => d.segments.length > 1 || `${d.segments.length} segments from the bundled meeting`;
    return [['transcribe the bundled meeting recording', ['transcribe', '--input', meeting], success('velloran-transcription', several)]];
  },
  'velloran-errors': () => {
    const notAudio = path.join(work, 'notes.txt');
    fs.writeFileSync(notAudio, 'These are meeting notes, not audio.\n');
    return [
      ['no arguments', [], failure('Usage: Velloran <status|install|transcribe> [--locale en-US] [--input path]')],
      ['an unknown command', ['summarize'], failure('Unknown command: summarize')],
      ['transcribe without --input', ['transcribe'], failure('transcribe requires --input <audio path>.')],
      ['transcribe with an empty --input', ['transcribe', '--input', ''], failure('transcribe requires --input <audio path>.')],
      ['transcribe a missing file', ['transcribe', '--input', path.join(work, 'no such folder', 'meeting.wav')], failure()],
      ['transcribe a file that is not audio', ['transcribe', '--input', notAudio], failure()],
    ];
  },
};

function checkVelloran(program, scenarios) {
  for (const [label, args, expected] of scenarios) {
    const { status, signal, stdout, stderr } = run(program, args);
    const [written, silent, exit] = expected.success ? [stdout, stderr, 0] : [stderr, stdout, 1];
    if (status !== exit || silent !== '') {
      fail(label, `exit status ${status ?? signal} (expected ${exit}), stdout ${JSON.stringify(stdout)}, stderr ${JSON.stringify(stderr)}`);
      continue;
    }
    if (!written.endsWith('\n') || written.indexOf('\n') !== written.length - 1) fail(label, `not one line ending in one line feed: ${JSON.stringify(written)}`);
    const document = parseDocument(label, written);
    if (document === undefined) continue;
    expectVerdict(label, expected.schema, document, true);
    const verdict = expected.check ? expected.check(document) : true;
    if (verdict !== true) fail(label, `${verdict}: ${written.trim()}`);
  }
}

// --- Quistra --------------------------------------------------------------------------

function checkQuistra(program) {
  const image = fs.readFileSync(path.join(here, 'fixtures', 'two_lines.png')).toString('base64');
  const notImage = Buffer.from('GIF89a but not really an image').toString('base64');
  const words = (d) => d.items.map((i) => i.text);
  const hasWords = (d) => ['Quarterly', 'review', 'Budget', 'plan'].every((w) => words(d).includes(w)) || `words ${JSON.stringify(words(d))}`;
  const empty = (d) => d.items.length === 0 || 'items from a failed request';
  // [label, standard input, verdict of the request schema or null when it is not JSON, check]
  const scenarios = [
    ['a screenshot of two lines', JSON.stringify({ image }), true, hasWords],
    ['a request larger than one read', JSON.stringify({ image, padding: 'x'.repeat(70000) }), false, hasWords],
    ['empty standard input', '', null, empty],
    ['not JSON', 'image=abc', null, empty],
    ['base64 wrapped in lines', JSON.stringify({ image: image.replace(/(.{76})/g, '$1\n') }), false, empty],
    ['a data-URL header', JSON.stringify({ image: `data:image/png;base64,${image}` }), false, empty],
    ['bad base64', JSON.stringify({ image: '@@not base64@@' }), false, empty],
    ['a null image', JSON.stringify({ image: null }), false, empty],
    ['base64 of bytes that are no image', JSON.stringify({ image: notImage }), true, empty],
  ];
  for (const [label, input, requestValid, check] of scenarios) {
    if (requestValid !== null) expectVerdict(`${label} (request)`, 'quistra-request', JSON.parse(input), requestValid);
    const { status, signal, stdout, stderr } = run(program, [], input);
    if (status !== 0 || stderr !== '') {
      fail(label, `exit status ${status ?? signal} (expected 0), stdout ${JSON.stringify(stdout)}, stderr ${JSON.stringify(stderr)}`);
      continue;
    }
    if (stdout.endsWith('\n')) fail(label, 'the response ends in a line feed');
    const document = parseDocument(label, stdout);
    if (document === undefined) continue;
    expectVerdict(label, 'quistra-response', document, true);
    if (document.items?.length === 0 && stdout !== '{"items":[]}') fail(label, `empty response is not exactly {"items":[]}: ${stdout}`);
    const verdict = check(document);
    if (verdict !== true) fail(label, `${verdict}: ${stdout}`);
  }
}

// Every image the recognizer's own end-to-end tests use, and the bundled screenshot: each
// response validates, and an image that comes with its expected lines (NAME.lines) gives items.
function checkQuistraFixtures(program) {
  const folder = path.join(top, 'tests', 'text_recognition_engine', 'fixtures');
  const images = fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => /\.(png|jpe?g|tiff?|gif|webp|bmp|pnm)$/i.test(f)).map((f) => path.join(folder, f)) : [];
  images.push(path.join(top, 'samples', 'screenshot.png'));
  for (const image of images) {
    const label = path.relative(top, image);
    const { status, signal, stdout, stderr } = run(program, [], JSON.stringify({ image: fs.readFileSync(image).toString('base64') }));
    if (status !== 0 || stderr !== '') {
      fail(label, `exit status ${status ?? signal} (expected 0), stderr ${JSON.stringify(stderr)}`);
      continue;
    }
    const document = parseDocument(label, stdout);
    if (document === undefined) continue;
    expectVerdict(label, 'quistra-response', document, true);
    const expectsText = fs.existsSync(image.replace(/\.[^.]+$/, '.lines')) || label.startsWith('samples');
    if (expectsText && !(document.items?.length > 0)) fail(label, 'no items from an image with text');
  }
}

// --- Hand-written documents -----------------------------------------------------------

function checkDocuments() {
  for (const name of schemaNames) {
    validators[name].examples.forEach((example, i) => expectVerdict(`example ${i} of ${name}`, name, example, true));
  }
  for (const [schemaName, expected, label, document] of documents) {
    expectVerdict(`${schemaName}: ${label}`, schemaName, document, expected);
  }
}

const group = process.argv[2];
try {
  if (group === 'documents') checkDocuments();
  else if (group in velloranScenarios) checkVelloran(option('--velloran'), velloranScenarios[group]());
  else if (group === 'quistra') checkQuistra(option('--quistra'));
  else if (group === 'quistra-fixtures') checkQuistraFixtures(option('--quistra'));
  else throw new Error(`unknown group ${group}; use documents, quistra, quistra-fixtures or ${Object.keys(velloranScenarios).join(', ')}`);
} catch (error) {
  fail(group, error.message);
}
for (const line of failures) console.log(`FAIL ${line}`);
console.log(`${group}: ${checked} documents checked against their schemas, ${failures.length} problems`);
process.exitCode = failures.length === 0 ? 0 : 1;
