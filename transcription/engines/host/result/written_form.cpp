/*
 * Turns the spoken words of one utterance into written ones: digits for numbers, then titles, then
 * the case of single words. writtenWords walks the words from left to right, asks numberAt first
 * whether a number begins there, and jumps over as many words as it used; any other word goes
 * through title and casedWord. The number helpers take an index and report how many words they
 * consumed, with none or nullopt meaning no match. CasedWordList supplies the capitalized forms,
 * and an empty list leaves names and dotted letters as spoken.
 */
#include "transcription/engines/host/result/written_form.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace velloran::engines {
namespace {

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

std::string lowered(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (isAsciiUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lets the word list prefer "Mark" to "MARK".
bool onlyFirstCapital(std::string_view word) {
  return !word.empty() && isAsciiUpper(word.front()) &&
         std::none_of(word.begin() + 1, word.end(), [](char c) { return isAsciiUpper(c); });
}

// ---------------------------------------------------------------------------
// Number words

enum class NumberKind { unit, teen, tens, hundred, scale };

// The kind decides what may stand next to the word: a unit can follow tens but not a teen, a
// hundred multiplies the part before it, and a scale closes a whole group.
struct NumberWord {
  NumberKind kind;
  std::int64_t value;
};

// Matches lower-case words exactly. "oh" is not among them, since it counts as zero only where
// digitAt or pairHalf looks for it.
std::optional<NumberWord> numberWord(std::string_view word) {
  static constexpr std::array<std::string_view, 10> kUnits = {"zero", "one", "two",   "three", "four",
                                                              "five", "six", "seven", "eight", "nine"};
  static constexpr std::array<std::string_view, 10> kTeens = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                              "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static constexpr std::array<std::string_view, 8> kTens = {"twenty", "thirty",  "forty",  "fifty",
                                                            "sixty",  "seventy", "eighty", "ninety"};
  for (std::size_t i = 0; i < kUnits.size(); ++i) {
    if (word == kUnits[i]) return NumberWord{NumberKind::unit, static_cast<std::int64_t>(i)};
  }
  for (std::size_t i = 0; i < kTeens.size(); ++i) {
    if (word == kTeens[i]) return NumberWord{NumberKind::teen, static_cast<std::int64_t>(10 + i)};
  }
  for (std::size_t i = 0; i < kTens.size(); ++i) {
    if (word == kTens[i]) return NumberWord{NumberKind::tens, static_cast<std::int64_t>(20 + 10 * i)};
  }
  if (word == "hundred") return NumberWord{NumberKind::hundred, 100};
  if (word == "thousand") return NumberWord{NumberKind::scale, 1000};
  if (word == "million") return NumberWord{NumberKind::scale, 1000000};
  if (word == "billion") return NumberWord{NumberKind::scale, 1000000000};
  return std::nullopt;
}

// An ordinal word: its value and the written suffix ("twenty first" ends in "first": 1, "st").
struct Ordinal {
  std::int64_t value;
  const char* suffix;
};

std::optional<Ordinal> ordinalWord(std::string_view word) {
  struct Entry {
    std::string_view word;
    std::int64_t value;
  };
  // "second" is left out: "a twenty second delay" is no ordinal.
  static constexpr std::array<Entry, 26> kOrdinals = {{
      {"first", 1},       {"third", 3},        {"fourth", 4},        {"fifth", 5},        {"sixth", 6},
      {"seventh", 7},     {"eighth", 8},       {"ninth", 9},         {"tenth", 10},       {"eleventh", 11},
      {"twelfth", 12},    {"thirteenth", 13},  {"fourteenth", 14},   {"fifteenth", 15},   {"sixteenth", 16},
      {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19},   {"twentieth", 20},   {"thirtieth", 30},
      {"fortieth", 40},   {"fiftieth", 50},    {"sixtieth", 60},     {"seventieth", 70},  {"eightieth", 80},
      {"ninetieth", 90},
  }};
  for (const Entry& e : kOrdinals) {
    if (word == e.word) {
      const std::int64_t v = e.value;
      // The test for 11 to 13 must come first, or "eleventh" would end in "st" and "thirteenth" in
      // "rd". No entry needs "nd", because "second" is not in the table.
      const char* suffix = (v % 100 >= 11 && v % 100 <= 13) ? "th" : v % 10 == 1 ? "st" : v % 10 == 3 ? "rd" : "th";
      return Ordinal{v, suffix};
    }
  }
  return std::nullopt;
}

bool isKind(const std::vector<TimedWord>& words, std::size_t i, NumberKind kind) {
  if (i >= words.size()) return false;
  const auto w = numberWord(words[i].text);
  return w && w->kind == kind;
}

std::optional<std::int64_t> digitAt(const std::vector<TimedWord>& words, std::size_t i) {
  if (i >= words.size()) return std::nullopt;
  if (words[i].text == "oh") return 0;
  const auto w = numberWord(words[i].text);
  if (w && w->kind == NumberKind::unit) return w->value;
  return std::nullopt;
}

// Two digits spoken as a pair's second half: "ten" to "nineteen", "twenty" to "ninety
// nine", or "oh" and a digit ("oh five": 5). Gives the value and the words used.
std::optional<std::pair<std::int64_t, std::size_t>> pairHalf(const std::vector<TimedWord>& words, std::size_t i) {
  if (i >= words.size()) return std::nullopt;
  if (words[i].text == "oh") {
    const auto d = digitAt(words, i + 1);
    // The digit after "oh" must not be zero, so "ten oh oh" is not read as a time.
    if (d && *d > 0) return std::pair{*d, std::size_t{2}};
    return std::nullopt;
  }
  const auto w = numberWord(words[i].text);
  if (!w) return std::nullopt;
  if (w->kind == NumberKind::teen) return std::pair{w->value, std::size_t{1}};
  if (w->kind == NumberKind::tens) {
    const auto u = numberWord(i + 1 < words.size() ? words[i + 1].text : std::string());
    // Only one to nine join the tens: "thirty five" gives 35 from two words, while "thirty zero"
    // gives 30 from one.
    if (u && u->kind == NumberKind::unit && u->value > 0) return std::pair{w->value + u->value, std::size_t{2}};
    return std::pair{w->value, std::size_t{1}};
  }
  return std::nullopt;
}

// Words after a number that make it part of a larger one: then the pair readings (times,
// years) do not apply.
bool continuesNumber(const std::vector<TimedWord>& words, std::size_t i) {
  if (i >= words.size()) return false;
  const auto w = numberWord(words[i].text);
  // A unit counts too: in "ten fifteen six" the six rules out 10:15, and the words come out as "10
  // 15 six".
  return (w && (w->kind == NumberKind::hundred || w->kind == NumberKind::scale || w->kind == NumberKind::unit)) ||
         words[i].text == "point" || words[i].text == "percent" || words[i].text == "dollars";
}

// "zero" and no number at all both have the value 0, so callers must test count.
struct Cardinal {
  std::int64_t value = 0;
  std::size_t count = 0;     // words used
  bool groupedByHundreds = false;  // "fifteen hundred", "two thousand five": written without a comma
};

// The longest cardinal number spoken from words[i]: "three thousand two hundred and five".
Cardinal cardinalAt(const std::vector<TimedWord>& words, std::size_t i) {
  Cardinal best;
  // The value is kept in three parts: total for groups closed by a scale, hundreds and below for
  // the open group. "three thousand two hundred and five" closes 3 * 1000 into total, then leaves
  // hundreds = 200 and below = 5, which makes 3205 from six words.
  std::int64_t total = 0, hundreds = 0, below = 0;
  // Records what fills the part under a hundred, so that separate numbers are not added up: "five
  // six" stops after "five", and "twenty five six" after "five".
  enum class Below { none, unit, teen, tens, tensUnit } belowKind = Below::none;
  bool hasHundred = false, bigHundred = false;
  std::int64_t lastScale = 0;
  bool afterHundredOrScale = false;
  std::size_t j = i;
  while (j < words.size()) {
    const std::string& text = words[j].text;
    if (text == "and") {
      // Only "hundred and five", "thousand and ten".
      const auto next = j + 1 < words.size() ? numberWord(words[j + 1].text) : std::nullopt;
      // Looks ahead before accepting "and", since the word is part of the number only if a fitting
      // one follows. "two hundred and fifty" goes on; "two and three" stops at "two".
      if (!afterHundredOrScale || !next || next->kind == NumberKind::hundred || next->kind == NumberKind::scale ||
          next->value == 0) {
        break;
      }
      ++j;
      afterHundredOrScale = false;
      continue;
    }
    const auto w = numberWord(text);
    if (!w) break;
    bool ok = true;
    switch (w->kind) {
      case NumberKind::unit:
        if (w->value == 0) {
          // Zero ends the number at once when it comes first and is refused anywhere later, so
          // "twenty zero" gives 20 and leaves "zero" to the next call.
          ok = j == i;  // "zero" only alone
          if (ok) {
            best = {0, 1, false};
            return best;
          }
          break;
        }
        if (belowKind == Below::none) {
          belowKind = Below::unit;
        } else if (belowKind == Below::tens) {
          belowKind = Below::tensUnit;
        } else {
          ok = false;
        }
        if (ok) below += w->value;
        break;
      case NumberKind::teen:
      case NumberKind::tens:
        ok = belowKind == Below::none;
        if (ok) {
          below = w->value;
          belowKind = w->kind == NumberKind::teen ? Below::teen : Below::tens;
        }
        break;
      case NumberKind::hundred:
        // A bare "hundred" has nothing to multiply and is refused, so it stays a word.
        ok = !hasHundred && belowKind != Below::none;
        if (ok) {
          hundreds = below * 100;
          // "fifteen hundred" becomes 1500 here; the flag later keeps out the comma and refuses a
          // scale after it, so "fifteen hundred thousand" is not read as one number.
          bigHundred = below >= 10;  // "fifteen hundred"
          below = 0;
          belowKind = Below::none;
          hasHundred = true;
        }
        break;
      case NumberKind::scale: {
        const std::int64_t group = hundreds + below;
        // Scales must get smaller: "two million five thousand" is 2005000, while "two thousand
        // three million" stops before "million". A bare "thousand" has an empty group and is
        // refused.
        ok = group > 0 && (lastScale == 0 || w->value < lastScale) && !bigHundred;
        if (ok) {
          total += group * w->value;
          lastScale = w->value;
          hundreds = below = 0;
          belowKind = Below::none;
          hasHundred = false;
        }
        break;
      }
    }
    if (!ok) break;
    afterHundredOrScale = w->kind == NumberKind::hundred || w->kind == NumberKind::scale;
    ++j;
    // Updated after each accepted number word, so best still holds the longest valid number when a
    // later word is refused.
    best.value = total + hundreds + below;
    best.count = j - i;
  }
  // 2000 to 2099 read like years: "two thousand five" becomes 2005, but "three thousand five"
  // becomes 3,005.
  best.groupedByHundreds =
      bigHundred || (best.value >= 2000 && best.value < 2100 && lastScale == 1000 && !hasHundred);
  return best;
}

std::string withCommas(std::int64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t k = 0; k < n; ++k) {
    // A comma goes in wherever a multiple of three digits is left: 12500 has five digits, so it
    // falls before the third and gives "12,500". The value must not be negative, as the sign would
    // be counted as a digit.
    if (k > 0 && (n - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string twoDigits(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The digits after "point": single digit words ("point two five": "25").
std::string decimalsAt(const std::vector<TimedWord>& words, std::size_t i, std::size_t& count) {
  std::string out;
  count = 0;
  // Digits are joined as text, so leading zeros survive: "oh five" gives "05". The end of the
  // words stops the loop, because digitAt returns nullopt there.
  while (const auto d = digitAt(words, i + count)) {
    out += std::to_string(*d);
    ++count;
  }
  return out;
}

struct Written {
  std::string text;
  std::size_t count = 0;  // spoken words it stands for; 0: not a number here
};

// The written number that begins at words[i], if a writer writes one there.
Written numberAt(const std::vector<TimedWord>& words, std::size_t i) {
  // Needs i to be within words. The order of the readings below matters: ordinals, times and years
  // are tried before cardinalAt, which would take just the "ten" of "ten thirty".
  const auto first = numberWord(words[i].text);

  // Ordinals: "twentieth", "twenty first", "fifteenth" (from ten up).
  if (const auto ord = ordinalWord(words[i].text); ord && ord->value >= 10) {
    return {std::to_string(ord->value) + ord->suffix, 1};
  }
  // "twenty first" is 20 + 1, written "21st". Standing alone, "first" to "ninth" stay words, since
  // the test above begins at ten.
  if (first && first->kind == NumberKind::tens && i + 1 < words.size()) {
    if (const auto ord = ordinalWord(words[i + 1].text); ord && ord->value < 10) {
      return {std::to_string(first->value + ord->value) + ord->suffix, 2};
    }
  }
  if (!first) return {};

  // Times: an hour of one to twelve, then minutes: "ten thirty", "nine oh five".
  if ((first->kind == NumberKind::unit && first->value > 0) || (first->kind == NumberKind::teen && first->value <= 12)) {
    // Minutes stop at 59, so "ten seventy five" is no time and comes out as "10 75".
    if (const auto minutes = pairHalf(words, i + 1); minutes && minutes->first < 60) {
      const std::size_t end = i + 1 + minutes->second;
      if (!continuesNumber(words, end)) {
        // For "nine oh five" the half is 5 from two words, which gives "9:05" and a count of
        // three.
        return {std::to_string(first->value) + ":" + twoDigits(minutes->first), 1 + minutes->second};
      }
    }
  }

  // Years spoken in pairs: "nineteen ninety nine", "twenty twenty six", "eighteen oh five".
  if ((first->kind == NumberKind::teen && first->value >= 13) || (first->kind == NumberKind::tens && first->value == 20)) {
    // "nineteen ninety nine" is 19 * 100 + 99 = 1999. A single digit is no pair half, so "twenty
    // five" falls through to the cardinal 25.
    const auto second = pairHalf(words, i + 1);
    const bool tensThenUnit = first->kind == NumberKind::tens && isKind(words, i + 1, NumberKind::unit);
    if (second && !tensThenUnit && !continuesNumber(words, i + 1 + second->second)) {
      return {std::to_string(first->value * 100 + second->first), 1 + second->second};
    }
    // Decades: "nineteen nineties" -> "1990s".
    if (i + 1 < words.size() && words[i + 1].text.size() > 3 && words[i + 1].text.ends_with("ies")) {
      const std::string& plural = words[i + 1].text;
      // Puts the singular back to look it up: "nineties" loses "ies", gains "y" and is found as
      // 90.
      const auto decade = numberWord(plural.substr(0, plural.size() - 3) + "y");
      if (decade && decade->kind == NumberKind::tens) {
        return {std::to_string(first->value * 100 + decade->value) + "s", 2};
      }
    }
  }

  const Cardinal number = cardinalAt(words, i);
  if (number.count == 0) return {};
  // Round millions keep their word: "twenty five million" -> "25 million", "two million".
  if (const auto last = numberWord(words[i + number.count - 1].text);
      number.count > 1 && last && last->kind == NumberKind::scale && last->value >= 1000000 &&
      number.value % last->value == 0) {
    // "twenty five million" divides to 25 and reports two words, not three. The next call then
    // starts at "million", which is no number alone and stays a word.
    const std::int64_t count = number.value / last->value;
    // Below ten the count stays a word as well, so "two million" is left as spoken.
    if (count < 10) return {};
    return {withCommas(count), number.count - 1};
  }
  std::size_t used = number.count;
  std::string text = (number.value >= 10000 || (number.value >= 1000 && !number.groupedByHundreds))
                         ? withCommas(number.value)
                         : std::to_string(number.value);
  // Numbers below ten stay words unless decimals, a percent sign or a dollar sign call for digits:
  // "five" stays, "five percent" becomes "5%".
  bool digitsNeeded = number.value >= 10;

  // Decimals and versions: "two point five", "one point two point three".
  while (i + used < words.size() && words[i + used].text == "point") {
    std::size_t count = 0;
    const std::string decimals = decimalsAt(words, i + used + 1, count);
    // Without a digit after it, "point" is an ordinary word and is left for the next call.
    if (count == 0) break;
    text += "." + decimals;
    used += 1 + count;
    digitsNeeded = true;
  }
  if (i + used < words.size()) {
    const std::string& next = words[i + used].text;
    if (next == "percent") {
      return {text + "%", used + 1};
    }
    // The singular is taken only after one, so "twenty dollar bill" becomes "20 dollar bill" and
    // not "$20 bill".
    if (next == "dollars" || (next == "dollar" && number.value == 1)) {
      return {"$" + text, used + 1};
    }
  }
  if (!digitsNeeded) return {};
  return {text, used};
}

// ---------------------------------------------------------------------------
// Case of one word

bool dottedLetters(std::string_view word) {
  // Accepts pairs of a lower-case letter and a full stop, at least two of them: "u.s." passes,
  // "a." does not.
  if (word.size() < 4 || word.size() % 2 != 0) return false;
  for (std::size_t k = 0; k < word.size(); k += 2) {
    if (!isAsciiLower(word[k]) || word[k + 1] != '.') return false;
  }
  return true;
}

// "doctor" is missing on purpose of the lookup: it depends on the next word, which writtenWords
// checks.
std::optional<std::string> title(std::string_view word) {
  if (word == "mr" || word == "mr." || word == "mister") return "Mr.";
  if (word == "mrs" || word == "mrs.") return "Mrs.";
  if (word == "ms" || word == "ms.") return "Ms.";
  if (word == "dr" || word == "dr.") return "Dr.";
  return std::nullopt;
}

std::string casedWord(std::string_view word, const CasedWordList& names, bool pronounI) {
  if (pronounI && word == "i") return "I";
  // Covers "i'm", "i'll" and the like; the rest of the word keeps its case.
  if (pronounI && word.size() > 2 && word[0] == 'i' && word[1] == '\'') return "I" + std::string(word.substr(1));
  if (!names.empty() && dottedLetters(word)) {
    // These four are written in lower case, unlike other dotted letters such as "U.S.".
    if (word == "a.m." || word == "p.m." || word == "e.g." || word == "i.e.") return std::string(word);
    std::string upper(word);
    for (char& c : upper) {
      if (isAsciiLower(c)) c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  }
  // The whole word is looked up first, so a form listed with its apostrophe wins over one built
  // from the bare name.
  if (const std::string* cased = names.capitalized(word)) return *cased;
  // A possessive or contraction of a name the list holds only bare: "karen's".
  if (const std::size_t apostrophe = word.find('\''); apostrophe != std::string_view::npos && apostrophe > 0) {
    if (const std::string* cased = names.capitalized(word.substr(0, apostrophe))) {
      return *cased + std::string(word.substr(apostrophe));
    }
  }
  return std::string(word);
}

}  // namespace

// ---------------------------------------------------------------------------
// The word list

CasedWordList CasedWordList::fromText(std::string_view lines) {
  CasedWordList list;
  std::unordered_set<std::string> lowerForms;  // words the list holds in lower case
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    // The last line may lack a line break.
    if (end == std::string_view::npos) end = lines.size();
    std::string_view word = lines.substr(at, end - at);
    at = end + 1;
    // Removes the carriage return that files with Windows line ends leave on each word.
    if (!word.empty() && word.back() == '\r') word.remove_suffix(1);
    if (word.empty() || std::any_of(word.begin(), word.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x80 || c == ' ' || c == '\t';
        })) {
      continue;
    }
    const std::string lower = lowered(word);
    if (lower == word) {
      lowerForms.insert(lower);
      continue;
    }
    auto [it, inserted] = list.capitalized_.emplace(lower, std::string(word));
    // The first form read stays, unless a later one has just its first letter capital and the
    // stored one does not: "MARK" gives way to "Mark", but not the reverse.
    if (!inserted && !onlyFirstCapital(it->second) && onlyFirstCapital(word)) it->second = std::string(word);
  }
  // Has to wait until all lines are read, because the lower-case form may come after the
  // capitalized one. A word listed both ways, such as "mark" and "Mark", is ambiguous and is
  // dropped, so it stays in lower case.
  for (auto it = list.capitalized_.begin(); it != list.capitalized_.end();) {
    it = lowerForms.count(it->first) ? list.capitalized_.erase(it) : std::next(it);
  }
  return list;
}

CasedWordList CasedWordList::fromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty list and no error, so writing goes on without
  // names.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return {};
  return fromText(text.str());
}

std::shared_ptr<const CasedWordList> CasedWordList::onThisSystem() {
  static std::once_flag once;
  static std::shared_ptr<const CasedWordList> list;
  // The file is read at the first call and the list is shared by later ones, also when threads
  // arrive together. If loading throws, the next call tries again.
  std::call_once(once, [] { list = std::make_shared<const CasedWordList>(fromFile(kCasedWordListPath)); });
  return list;
}

// The word must be in lower case, as the keys are. The pointer leads into the list and is valid no
// longer than the list itself.
const std::string* CasedWordList::capitalized(std::string_view lowerWord) const {
  const auto it = capitalized_.find(std::string(lowerWord));
  return it == capitalized_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// One utterance

std::vector<TimedWord> writtenWords(const std::vector<TimedWord>& spoken, const CasedWordList& names,
                                    WordRules rules) {
  std::vector<TimedWord> out;
  out.reserve(spoken.size());
  for (std::size_t i = 0; i < spoken.size();) {
    // Every pass writes one word and moves on by at least one, so a non-empty utterance gives a
    // non-empty result, which TranscriptWriter relies on.
    const Written number = rules.numbers ? numberAt(spoken, i) : Written{};
    if (number.count > 0) {
      // The merged word spans the time of all its parts and keeps the odds at its outer edges:
      // those before the first word and those after the last. The spoken form is kept beside the
      // digits for the sentence rules.
      TimedWord merged{number.text, spoken[i].text, spoken[i].startMs, spoken[i + number.count - 1].endMs,
                       spoken[i].firstOdds, spoken[i + number.count - 1].lastOdds};
      for (std::size_t k = i + 1; k < i + number.count; ++k) merged.spoken += " " + spoken[k].text;
      out.push_back(std::move(merged));
      i += number.count;
      continue;
    }
    const TimedWord& word = spoken[i];
    std::string text;
    if (const auto t = title(word.text); t && rules.titles) {
      text = *t;
    } else if (rules.titles && word.text == "doctor" && i + 1 < spoken.size() && names.capitalized(spoken[i + 1].text)) {
      // "doctor" is shortened only before a word the list capitalizes; otherwise it may be the
      // plain noun, and it goes through casedWord.
      text = "Dr.";
    } else {
      text = casedWord(word.text, names, rules.pronounI);
    }
    out.push_back({std::move(text), word.text, word.startMs, word.endMs, word.firstOdds, word.lastOdds});
    ++i;
  }
  return out;
}

}  // namespace velloran::engines
