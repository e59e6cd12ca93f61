/*
 * Ranks known names by their Jaro similarity to what the user typed, for use as suggestions. Texts
 * are first decoded to code points, so an accented letter counts as one character and not as
 * several bytes. Candidates that reach the cutoff are then sorted by score, best last.
 */
#include "cli/similar_names.h"

#include <algorithm>

#include "text/utf8.h"

namespace korvane::cli {
namespace {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Utf8Step step = text::next_utf8(text, pos);
    // Ill-formed input becomes U+FFFD, so two different broken sequences compare as equal.
    out.push_back(step.valid ? step.code_point : U'\uFFFD');
    pos += step.length;
  }
  return out;
}

constexpr double kSuggestionCutoff = 0.7;

}  // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::vector<char32_t> a = code_points(a_text);
  const std::vector<char32_t> b = code_points(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t longer = std::max(a.size(), b.size());
  // Equal characters match only if their positions differ by at most this much: 2 for a longer
  // text of 6. The test keeps a length of 1 from wrapping below zero.
  const std::size_t window = longer / 2 > 0 ? longer / 2 - 1 : 0;

  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > window ? i - window : 0;
    const std::size_t to = std::min(b.size(), i + window + 1);
    for (std::size_t j = from; j < to; ++j) {
      // A position in b is used once, so "aa" against "a" has one match, not two.
      if (b_matched[j] || a[i] != b[j]) continue;
      a_matched[i] = true;
      b_matched[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;

  std::size_t half_transpositions = 0;
  std::size_t j = 0;
  // Pairs the matched characters of both texts in order and counts the pairs that differ. Both
  // sides have the same number of matches, so j finds a partner before b ends.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double t = static_cast<double>(half_transpositions) / 2.0;
  // "martha" and "marhta" have 6 matches and 2 differing pairs, so t is 1 and the score is (1 + 1
  // + 5/6) / 3, about 0.94.
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

std::vector<std::string> similar_names(std::string_view typed, const std::vector<std::string>& candidates) {
  std::vector<std::pair<double, std::string>> scored;
  for (const std::string& candidate : candidates) {
    const double score = jaro_similarity(typed, candidate);
    if (score >= kSuggestionCutoff) scored.emplace_back(score, candidate);
  }
  // Stable, so candidates with equal scores keep the order they were given in.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  std::vector<std::string> out;
  for (auto& [score, name] : scored) out.push_back(std::move(name));
  return out;
}

}  // namespace korvane::cli
