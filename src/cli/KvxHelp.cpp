/*
 * Builds the help text from the CLI11 definitions of the commands, so a new command or option
 * shows up without edits here. make_help picks one of two layouts, and the inherited make_option
 * draws each entry through the name and value overrides below.
 */
#include "KvxHelp.h"

namespace tovik::cli {
namespace {

bool IsHelp(const CLI::App& command, const CLI::Option* option) {
  return option == command.get_help_ptr() || option == command.get_help_all_ptr();
}

// "kvx split [OPTION]... SOURCE": the command, whether it takes options, and its operands.
std::string CommandUsage(const CLI::App& command) {
  std::string usage = "kvx " + command.get_name();
  // The help option does not count, so list, which has no other, reads "kvx list PIECE".
  const auto options = command.get_options([&command](const CLI::Option* option) {
    return option->nonpositional() && !IsHelp(command, option);
  });
  if (!options.empty()) usage += " [OPTION]...";
  for (const auto* operand :
       command.get_options([](const CLI::Option* option) { return !option->nonpositional(); }))
    usage += " " + operand->get_name();
  return usage;
}

}  // namespace

std::string KvxFormatter::make_help(const CLI::App* app, std::string /*name*/,
                                    CLI::AppFormatMode /*mode*/) const {
  const auto listing = [this](const CLI::App& command, bool withHelp) {
    std::string lines;
    for (const auto* option : command.get_options()) {
      if (withHelp || !IsHelp(command, option))
        lines += make_option(option, !option->nonpositional());
    }
    return lines;
  };
  // Only a command has a parent. Its own page includes the help option, which the full page shows
  // once, near the end.
  if (app->get_parent() != nullptr)
    return "Usage: " + CommandUsage(*app) + "\n" + app->get_description() + "\n\n" +
           listing(*app, true);

  std::string help;
  // The empty filter yields every defined command; without an argument the call returns only those
  // parsed. Both prefixes are seven characters wide, so the lines align.
  for (const auto* command : app->get_subcommands({}))
    help += (help.empty() ? "Usage: " : "  or:  ") + CommandUsage(*command) + "\n";
  help += "  or:  kvx OPTION\n" + app->get_description() + "\n";
  for (const auto* command : app->get_subcommands({}))
    help += "\nkvx " + command->get_name() + ": " + command->get_description() + "\n" +
            listing(*command, false);
  return help + "\n" + listing(*app, true) + "\n" + app->get_footer();
}

// GNU's layout: short and long name together, a long name alone indented as if a short one
// stood before it.
std::string KvxFormatter::make_option_name(const CLI::Option* option, bool positional) const {
  if (positional) return option->get_name();
  // Four blanks are as wide as "-b, ", which keeps the long names in one column.
  std::string name =
      option->get_snames().empty() ? "    " : "-" + option->get_snames().front() + ", ";
  for (const auto& longName : option->get_lnames()) name += "--" + longName;
  return name;
}

std::string KvxFormatter::make_option_opts(const CLI::Option* option) const {
  // Operands are defined with an empty type name, so SOURCE gets no "=" suffix.
  if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
  return "=" + option->get_type_name();
}

}  // namespace tovik::cli
