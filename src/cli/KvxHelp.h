#pragma once
// kvx's help in the layout of GNU tools, which help2man turns into the manual page: "Usage:"
// and "or:" lines, one per command, made from the commands themselves; then each command with
// its options as "-b, --bytes=SIZE"; then the footer, which ends with the exit status.

#include <CLI/CLI.hpp>
#include <string>

namespace tovik::cli {

class KvxFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_option_name(const CLI::Option* option, bool positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
};

}  // namespace tovik::cli
