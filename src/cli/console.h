#pragma once

#include <string>
#include <string_view>

namespace korvane::cli {

// Where korvane-cli's lines go. Each call writes one or more whole lines and flushes them.
class CliConsole {
 public:
  virtual ~CliConsole() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
};

// The process's standard output and standard error.
class StdConsole final : public CliConsole {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
};

// Keeps both streams in memory (tests), and their interleaving in `both`.
class MemoryConsole final : public CliConsole {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;

  std::string out_text;
  std::string err_text;
  std::string both;
};

}  // namespace korvane::cli
