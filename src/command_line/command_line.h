#pragma once
// A command line declared once. Each option is declared with its value, its words for
// --help and how it goes with the others; parsing (CLI11), the help text and the
// checks of what goes together all follow from that one declaration.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {  // NOLINT(readability-identifier-naming): CLI11's own name
class App;
class Option;
}  // namespace CLI

namespace tusk::app {

class CommandLine {
 public:
  // `usage`: the help's first line after "Usage: "; `about`: the paragraphs below it.
  CommandLine(std::string program, std::string usage, std::string about);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Options are listed in --help in the order declared, under the heading of the
  // group they are declared in (the first group has none).
  void Group(std::string heading);

  // A flag: set when given.
  void Flag(const std::string& names, bool& value, std::string help);
  // An option with one value, given as "--name VALUE" or "--name=VALUE"; the last one
  // given counts. `value_name` is shown in --help ("FILE"); `noun` says what it needs
  // when it is missing or empty ("a file"): an empty value is refused as a missing one.
  // `take` reads the value; it returns "" or why the value cannot be taken.
  void Value(const std::string& name, std::string value_name, std::string noun, std::string help,
             std::function<std::string(const std::string&)> take);
  // The same, given at most once: a second one is refused.
  void Once(const std::string& name, std::string value_name, std::string noun, std::string help,
            std::function<std::string(const std::string&)> take);
  // An argument by its place, in the order declared; it must be given.
  void Positional(const std::string& value_name, std::string noun, std::string help, std::string& value);
  // An option with two values each time, given any number of times; neither may be empty.
  void Pairs(const std::string& name, std::string value_name, std::string noun, std::string help,
             std::function<std::string(const std::string&, const std::string&)> take);

  // What goes together, checked once the whole line is read, in the order declared.
  // `option` needs one of `others`: "--lossless goes with --record".
  void Needs(const std::string& option, std::vector<std::string> others);
  // `option` cannot go with any of `others`; `reason` says why.
  void Excludes(const std::string& option, std::vector<std::string> others, std::string reason);
  // With `option`, nothing but `allowed` may be given; `reason` says what goes.
  void Only(const std::string& option, std::vector<std::string> allowed, std::string reason);
  // `name` counts as given only while `given` says so (a choice that chooses nothing).
  void GivenWhen(const std::string& name, std::function<bool()> given);
  // A last check over the values read: "" or what is wrong.
  void Check(std::function<std::string()> check);

  // Reads the arguments (the program's name left out). "" when the line is good,
  // else what is wrong with it, in one sentence.
  std::string Parse(const std::vector<std::string>& args);
  bool Given(const std::string& name) const;

  // The help text: usage, about, every option under its group's heading, `epilogue`.
  std::string Help(const std::string& epilogue = "") const;

 private:
  struct Relation;
  struct Declared;
  Declared* Find(const std::string& name) const;
  Declared& Declare(const std::string& name, const std::string& value_name, std::string noun, std::string help);
  std::string CheckRelations() const;
  // The first argument nobody declared, as what is wrong; empty when there is none.
  std::string Unknown() const;

  std::string program_;
  std::string usage_;
  std::string about_;
  std::unique_ptr<CLI::App> app_;
  std::vector<std::unique_ptr<Declared>> declared_;
  std::vector<Relation> relations_;
  std::vector<std::function<std::string()>> checks_;
  std::string group_;
};

// `text` wrapped to lines of at most `width` columns: the first line begins where
// `first_taken` columns are taken already, the others are indented by `indent` spaces.
// Line breaks in `text` are kept.
std::string Wrap(const std::string& text, size_t width, size_t indent, size_t first_taken);

}  // namespace tusk::app
