/*
 * Wraps CLI11 so each option is declared once, then both parsed and described by the help text
 * from that declaration. Each Flag, Value, Once, Positional or Pairs call adds a Declared entry
 * under the current Group heading and registers a CLI11 option. Needs, Excludes, Only and Check
 * add rules that Parse applies after CLI11 has read the line. Parse returns the first problem as
 * one sentence, or an empty string when the line is accepted. Help walks the same entries in the
 * order they were declared.
 */
#include "command_line/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

namespace tusk::app {

namespace {

constexpr size_t kHelpWidth = 80;
// A head (two spaces and the shown option) that leaves a space before this column is padded to it;
// a longer head gets a line of its own.
constexpr size_t kHelpColumn = 19;  // where an option's words begin

// "a, b or c"
std::string Alternatives(const std::vector<std::string>& names, const char* last_joint) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The joint goes only before the last name: {"a","b","c"} with " or " gives "a, b or c"; one
    // name stands alone, and an empty list gives "".
    if (i > 0) text += i + 1 == names.size() ? last_joint : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

// A rule between options, looked at only when `option` is given; `reason` is what Parse returns
// for Excludes and Only, while Needs words its own sentence.
struct CommandLine::Relation {
  // Needs: at least one of `others` given; Excludes: none of them; Only: no declared option but
  // `option` itself and `others`.
  enum class Kind { Needs, Excludes, Only } kind;
  std::string option;
  std::vector<std::string> others;
  std::string reason;
};

// One declared option, kept to find it by its long name, to word its errors and to lay it out in
// the help text.
struct CommandLine::Declared {
  std::string name;   // the long name, "--record"
  std::string shown;  // as --help shows it, "--record FILE"
  std::string noun;   // what its value is, "a file"
  std::string help;
  std::string group;
  CLI::Option* option = nullptr;
  // Asked only after CLI11 has counted the option at least once, so it can narrow what counts as
  // given, never widen it.
  std::function<bool()> given;  // when set, decides whether it counts as given
  bool positional = false;
  std::vector<std::string> pair_values;  // Pairs: every value given, in order
  // Set only by Pairs; Parse calls it on each pair after CLI11 is done, and a non-empty return is
  // the error.
  std::function<std::string(const std::string&, const std::string&)> take_pair;
};

// `first_taken` is how many columns the first output line already holds, `indent` the spaces
// before each later line; with width 80 and indent 19, each later line holds 61 columns of words.
std::string Wrap(const std::string& text, size_t width, size_t indent, size_t first_taken) {
  std::string out;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool first_line = true;
  // Line breaks in the text are kept; each line is wrapped on its own.
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word;
    std::string line;
    bool any = false;
    while (words >> word) {
      // The room changes after the first break, so it is worked out again for each word.
      const size_t room = width - (first_line ? first_taken : indent);
      // A word is never split: one longer than the room still goes on a line of its own and
      // overruns the width.
      if (!line.empty() && line.size() + 1 + word.size() > room) {
        out += (first_line ? "" : std::string(indent, ' ')) + line + "\n";
        first_line = false;
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      any = true;
    }
    // An empty text line before any words keeps first_line set, so the first words still start at
    // first_taken without an indent.
    if (any || !first_line) {
      out += (first_line ? "" : std::string(indent, ' ')) + line + "\n";
      first_line = false;
    } else {
      out += "\n";
    }
  }
  return out;
}

CommandLine::CommandLine(std::string program, std::string usage, std::string about)
    : program_(std::move(program)),
      usage_(std::move(usage)),
      about_(std::move(about)),
      app_(std::make_unique<CLI::App>(about_, program_)) {
  // Help is an option like any other here: the program decides what it prints.
  app_->set_help_flag();
  // Words CLI11 does not know are kept in remaining() instead of thrown, so Unknown can word them
  // itself.
  app_->allow_extras();
}

CommandLine::~CommandLine() = default;

void CommandLine::Group(std::string heading) { group_ = std::move(heading); }

CommandLine::Declared* CommandLine::Find(const std::string& name) const {
  for (const auto& d : declared_) {
    if (d->name == name) return d.get();
  }
  return nullptr;
}

void CommandLine::Flag(const std::string& names, bool& value, std::string help) {
  auto d = std::make_unique<Declared>();
  d->option = app_->add_flag(names, value);
  d->name = d->option->get_name(false, true);
  // "-h,--help" is shown as written.
  d->shown = names.find(',') != std::string::npos
                 ? names.substr(0, names.find(',')) + ", " + names.substr(names.find(',') + 1)
                 : names;
  d->help = std::move(help);
  d->group = group_;
  declared_.push_back(std::move(d));
}

// The part common to every kind; the caller attaches the CLI11 option. The reference stays valid
// as declared_ grows, since each entry has its own allocation.
CommandLine::Declared& CommandLine::Declare(const std::string& name, const std::string& value_name, std::string noun,
                                            std::string help) {
  auto d = std::make_unique<Declared>();
  d->name = name;
  d->shown = name + " " + value_name;
  d->noun = std::move(noun);
  d->help = std::move(help);
  d->group = group_;
  declared_.push_back(std::move(d));
  return *declared_.back();
}

void CommandLine::Value(const std::string& name, std::string value_name, std::string noun, std::string help,
                        std::function<std::string(const std::string&)> take) {
  Declared* d = &Declare(name, value_name, std::move(noun), std::move(help));
  // An empty value is no value: "--record ''" is refused as "--record" alone is.
  d->option = app_->add_option_function<std::string>(
      name, [take = std::move(take), missing = name + " needs " + d->noun](const std::string& v) {
        // `take` returns "" to accept, else the reason, which is thrown for Parse's ParseError
        // handler to return as it stands.
        const std::string why = v.empty() ? missing : take(v);
        if (!why.empty()) throw CLI::ValidationError(why);
      });
  // Given more than once, the last value is the one handed to `take`.
  d->option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->type_name(value_name);
}

void CommandLine::Once(const std::string& name, std::string value_name, std::string noun, std::string help,
                       std::function<std::string(const std::string&)> take) {
  Value(name, std::move(value_name), std::move(noun), std::move(help), std::move(take));
  // A second use then raises ArgumentMismatch, which Parse words as "given more than once".
  declared_.back()->option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void CommandLine::Positional(const std::string& value_name, std::string noun, std::string help, std::string& value) {
  Declared* d = &Declare(value_name, value_name, std::move(noun), std::move(help));
  d->shown = value_name;
  d->positional = true;
  // Left out, it raises RequiredError, which Parse turns into "NAME is missing (noun)".
  d->option = app_->add_option(value_name, value)->required();
}

void CommandLine::Pairs(const std::string& name, std::string value_name, std::string noun, std::string help,
                        std::function<std::string(const std::string&, const std::string&)> take) {
  Declared* d = &Declare(name, value_name, std::move(noun), std::move(help));
  d->take_pair = std::move(take);
  // Two values each time; a third word is not this option's.
  d->option = app_->add_option(name, d->pair_values)
                  ->expected(2)
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                  ->allow_extra_args(false)
                  ->type_name(value_name);
}

// No reason is kept: CheckRelations words the sentence from the others' names, and Help adds
// "(with ...)" to the option's help.
void CommandLine::Needs(const std::string& option, std::vector<std::string> others) {
  relations_.push_back({Relation::Kind::Needs, option, std::move(others), ""});
}

void CommandLine::Excludes(const std::string& option, std::vector<std::string> others, std::string reason) {
  relations_.push_back({Relation::Kind::Excludes, option, std::move(others), std::move(reason)});
}

void CommandLine::Only(const std::string& option, std::vector<std::string> allowed, std::string reason) {
  relations_.push_back({Relation::Kind::Only, option, std::move(allowed), std::move(reason)});
}

// A name not yet declared is ignored, so this must follow the option's declaration.
void CommandLine::GivenWhen(const std::string& name, std::function<bool()> given) {
  if (Declared* d = Find(name)) d->given = std::move(given);
}

// Checks run in the order added, after the pairs are taken and before the relations.
void CommandLine::Check(std::function<std::string()> check) { checks_.push_back(std::move(check)); }

// An undeclared name counts as not given.
bool CommandLine::Given(const std::string& name) const {
  const Declared* d = Find(name);
  if (d == nullptr || d->option->count() == 0) return false;
  return !d->given || d->given();
}

// The first broken rule, in the order the rules were added, is the one reported.
std::string CommandLine::CheckRelations() const {
  for (const Relation& r : relations_) {
    if (!Given(r.option)) continue;
    switch (r.kind) {
      case Relation::Kind::Needs:
        if (std::none_of(r.others.begin(), r.others.end(), [&](const std::string& o) { return Given(o); })) {
          return r.option + " goes with " + Alternatives(r.others, " or ");
        }
        break;
      case Relation::Kind::Excludes:
        if (std::any_of(r.others.begin(), r.others.end(), [&](const std::string& o) { return Given(o); })) {
          return r.reason;
        }
        break;
      case Relation::Kind::Only:
        // Every declared option is looked at: Only("--a", {"--b"}) refuses "--a --c" but lets "--a
        // --b" pass.
        for (const auto& d : declared_) {
          if (d->name != r.option && Given(d->name) &&
              std::find(r.others.begin(), r.others.end(), d->name) == r.others.end()) {
            return r.reason;
          }
        }
        break;
    }
  }
  return {};
}

std::string CommandLine::Unknown() const {
  // Only the first leftover word is reported; a lone "-" counts as an argument, not an option.
  for (const std::string& extra : app_->remaining()) {
    return (extra.size() > 1 && extra[0] == '-' ? "unknown option '" : "unexpected argument '") + extra + "'";
  }
  return {};
}

std::string CommandLine::Parse(const std::vector<std::string>& args) {
  try {
    // CLI11 takes a vector of arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app_->parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--music: 1 required TEXT missing": the option's value is missing or empty;
    // "-o: At Most 1 required but received 2": given twice where once is all.
    const std::string what = e.what();
    // The option name before the colon finds the declaration; a message with no colon is looked up
    // whole and is then most likely returned as it stands.
    const Declared* d = Find(what.substr(0, what.find(':')));
    if (d != nullptr && what.find("received") != std::string::npos) return d->name + " is given more than once";
    if (d != nullptr && !d->noun.empty()) return d->name + " needs " + d->noun;
    return what;
  } catch (const CLI::RequiredError& e) {
    // "FILE is required": an argument by its place is missing (unless something else
    // on the line was not understood at all, which is said first).
    const std::string unknown = Unknown();
    if (!unknown.empty()) return unknown;
    // Only the first positional missing is named.
    for (const auto& d : declared_) {
      if (d->positional && d->option->count() == 0) return d->name + " is missing (" + d->noun + ")";
    }
    return e.what();
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  // Parsing can succeed with leftover words, since extras are allowed, so they are checked here
  // too.
  if (const std::string unknown = Unknown(); !unknown.empty()) return unknown;
  for (const auto& d : declared_) {
    if (!d->take_pair) continue;
    // An odd count or an empty word means a pair is incomplete, and is worded as a missing value.
    if (d->pair_values.size() % 2 != 0) return d->name + " needs " + d->noun;
    for (size_t i = 0; i < d->pair_values.size(); i += 2) {
      if (d->pair_values[i].empty() || d->pair_values[i + 1].empty()) return d->name + " needs " + d->noun;
      const std::string why = d->take_pair(d->pair_values[i], d->pair_values[i + 1]);
      if (!why.empty()) return why;
    }
  }
  for (const auto& check : checks_) {
    const std::string why = check();
    if (!why.empty()) return why;
  }
  return CheckRelations();
}

std::string CommandLine::Help(const std::string& epilogue) const {
  std::string text = "Usage: " + program_ + " " + usage_ + "\n" + Wrap(about_, kHelpWidth, 0, 0);
  // A heading no declaration uses, so the first entry always opens a group with a blank line, even
  // when its group is empty.
  std::string group = "\x01";  // none yet
  for (const auto& d : declared_) {
    if (d->group != group) {
      group = d->group;
      text += "\n";
      if (!group.empty()) text += Wrap(group, kHelpWidth, 0, 0);
    }
    std::string words = d->help;
    for (const Relation& r : relations_) {
      if (r.kind == Relation::Kind::Needs && r.option == d->name)
        words += " (with " + Alternatives(r.others, " or ") + ")";
    }
    std::string head = "  " + d->shown;
    // "  --record FILE" is 15 columns, so it is padded with 4 spaces; a head of 18 columns or more
    // goes on its own line, and its words start on the next at column 19.
    if (head.size() + 1 > kHelpColumn) {
      text += head + "\n" + std::string(kHelpColumn, ' ');
    } else {
      text += head + std::string(kHelpColumn - head.size(), ' ');
    }
    // The head line already reaches the help column, so the first line of words has the same room
    // as the rest.
    text += Wrap(words, kHelpWidth, kHelpColumn, kHelpColumn);
  }
  if (!epilogue.empty()) text += "\n" + Wrap(epilogue, kHelpWidth, 0, 0);
  return text;
}

}  // namespace tusk::app
