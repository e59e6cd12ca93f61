// embed-assets --out FILE --function NAME --page-dir DIR [--bridge SCRIPT]...
// The build step of the page: writes a C++ source defining `const PageAssets& NAME()` with
// every file of DIR brotli-compressed under its URL path, the SHA-256 sources of each HTML
// page's inline scripts, the bridge scripts with their hashes, and the default window icon
// (DIR/icon.png scaled to 32 x 32 RGBA) when there is one.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "context/content_policy.h"
#include "converter/decode/decode_image.h"
#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/resize/resize.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWindowIconSize = 32;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli_compress(const std::string& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    throw std::runtime_error("brotli could not compress");
  }
  out.resize(size);
  return out;
}

void write_bytes(std::ostream& out, const std::string& name, const std::uint8_t* data, std::size_t size) {
  out << "const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(data[i]) << ',';
  }
  if (size == 0) out << "0";
  out << "\n};\n";
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Options {
  fs::path out;
  std::string function;
  fs::path page_dir;
  std::vector<fs::path> bridges;
};

// The span of an array, or an empty span when the list had nothing.
std::string span_of(const std::string& type, const std::string& array, std::size_t count) {
  if (count == 0) return "std::span<const " + type + ">{}";
  return "std::span<const " + type + ">(" + array + ")";
}

std::optional<std::vector<std::uint8_t>> window_icon(const fs::path& png) {
  auto decoded = korvane::decode_image(png, 1);
  if (!decoded.ok()) return std::nullopt;
  auto resized = korvane::resize_image(decoded->picture, kWindowIconSize, kWindowIconSize,
                                       korvane::ResizeAlgorithm::Lanczos);
  if (!resized.ok()) return std::nullopt;
  korvane::Picture rgba = korvane::convert_pixel_kind(*resized, korvane::PixelKind::Rgba8);
  return std::vector<std::uint8_t>(rgba.data(), rgba.data() + rgba.byte_size());
}

int generate(const Options& options) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(options.page_dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << "// Made by the build step from " << options.page_dir.filename().string() << "; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"context/page_assets.h\"\n\nnamespace korvane {\nnamespace {\n\n";

  std::vector<std::string> table;
  std::vector<std::string> hash_entries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = read_file(files[i]);
    const std::string url = "/" + fs::relative(files[i], options.page_dir).generic_string();
    const auto compressed = brotli_compress(bytes);
    const std::string name = "kAsset" + std::to_string(i);
    write_bytes(out, name, compressed.data(), compressed.size());
    table.push_back("{" + quoted(url) + ", " + name + ", " + std::to_string(bytes.size()) + "}");
    if (files[i].extension() == ".html") {
      const auto scripts = korvane::inline_script_texts(bytes);
      const std::string hashes_name = "kPageHashes" + std::to_string(i);
      out << "const std::string_view " << hashes_name << "[] = {";
      for (const auto& script : scripts) out << quoted(korvane::sha256_source(script)) << ", ";
      if (scripts.empty()) out << "\"\"";
      out << "};\n";
      hash_entries.push_back("{" + quoted(url) + ", " + span_of("std::string_view", hashes_name, scripts.size()) + "}");
    }
  }

  std::vector<std::string> bridge_names;
  std::vector<std::string> bridge_hashes;
  for (std::size_t i = 0; i < options.bridges.size(); ++i) {
    const std::string text = read_file(options.bridges[i]);
    const std::string name = "kBridge" + std::to_string(i);
    out << "const char " << name << "[] = " << quoted(text) << ";\n";
    bridge_names.push_back("std::string_view(" + name + ", " + std::to_string(text.size()) + ")");
    bridge_hashes.push_back(quoted(korvane::sha256_source(text)));
  }

  auto list = [&](const std::string& type, const std::string& name, const std::vector<std::string>& items) {
    out << "const " << type << " " << name << "[] = {";
    for (const auto& item : items) out << "\n    " << item << ",";
    if (items.empty()) out << "{}";
    out << "\n};\n";
  };
  list("EmbeddedAsset", "kAssets", table);
  list("std::string_view", "kBridgeScripts", bridge_names);
  list("std::string_view", "kBridgeHashes", bridge_hashes);
  list("PageScriptHashes", "kPageScripts", hash_entries);

  std::string icon = "std::nullopt";
  const fs::path icon_png = options.page_dir / "icon.png";
  if (fs::exists(icon_png)) {
    auto pixels = window_icon(icon_png);
    if (!pixels) {
      std::fprintf(stderr, "embed-assets: %s is not a picture we can read\n", icon_png.c_str());
      return 1;
    }
    write_bytes(out, "kWindowIcon", pixels->data(), pixels->size());
    icon = "RgbaIcon{" + std::to_string(kWindowIconSize) + ", " + std::to_string(kWindowIconSize) + ", kWindowIcon}";
  }

  out << "\n}  // namespace\n\nconst PageAssets& " << options.function << "() {\n"
      << "  static const PageAssets assets{" << span_of("EmbeddedAsset", "kAssets", table.size()) << ", "
      << span_of("std::string_view", "kBridgeScripts", bridge_names.size()) << ", "
      << span_of("std::string_view", "kBridgeHashes", bridge_hashes.size()) << ", "
      << span_of("PageScriptHashes", "kPageScripts", hash_entries.size()) << ", " << icon << "};\n"
      << "  return assets;\n}\n\n}  // namespace korvane\n";

  // Written only when it changed, so an unchanged page does not rebuild its dependants.
  const std::string text = out.str();
  if (fs::exists(options.out) && read_file(options.out) == text) return 0;
  fs::create_directories(options.out.parent_path());
  std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
  file << text;
  return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.function = "embedded_page_assets";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--out") {
      options.out = argv[i + 1];
    } else if (flag == "--function") {
      options.function = argv[i + 1];
    } else if (flag == "--page-dir") {
      options.page_dir = argv[i + 1];
    } else if (flag == "--bridge") {
      options.bridges.emplace_back(argv[i + 1]);
    } else {
      std::fprintf(stderr, "embed-assets: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (options.out.empty() || options.page_dir.empty() || argc % 2 == 0) {
    std::fprintf(stderr, "usage: embed-assets --out FILE [--function NAME] --page-dir DIR [--bridge SCRIPT]...\n");
    return 2;
  }
  try {
    return generate(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embed-assets: %s\n", e.what());
    return 1;
  }
}
