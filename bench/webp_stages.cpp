// Times the stages of one JPEG -> WebP conversion, Korvane's road against the plain
// libjpeg -> WebPPictureImportRGB -> WebPEncode road a command-line encoder takes, best of N
// runs per stage, and checks that every road gives the same bytes.
// usage: webp_stages FILE [RUNS] [QUALITY] [THREADS]   (THREADS for our import; default all)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>

#include "bench_timing.h"
#include "converter/decode/decode_image.h"
#include "converter/encode/webp_encoder.h"
#include "converter/encode/webp_yuv_import.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/convert_in_memory.h"
#include "converter/pixels/colour/prepare_colour.h"
#include "converter/records/conversion_options.h"

namespace {

using korvane::bench::best_ms;
using korvane::bench::Clock;

// Reads in blocks of 64 KiB until fread returns 0. A file that cannot be opened gives an empty
// result without a message.
std::vector<std::uint8_t> read_file(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

// The plain decoder: RGB rows, one at a time, libjpeg's defaults.
std::vector<std::uint8_t> plain_decode(const std::vector<std::uint8_t>& file, int& width, int& height) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler must be in place before the decompressor is created, since creating it can
  // already report an error. The standard handler prints its message and exits the process, so
  // there is no failure to check for below.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // libjpeg reads from this buffer without copying it, so the file's bytes must stay alive until
  // decoding is finished.
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // Belongs between these two calls: reading the header sets a default colour space that would
  // overwrite an earlier choice, and starting the decompressor fixes it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the target row is worked out anew each
    // time. At width 100, scanline 2 starts at byte 600.
    JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

struct Encoded {
  std::vector<std::uint8_t> bytes;
  double import_ms = 0;
  double encode_ms = 0;
};

// The order matters: main casts 0, 1 and 2 to these values and uses the same numbers to index its
// times, bytes and names.
enum class Import { LibwebpArgb, LibwebpYuv, Own };

// Encodes packed RGB rows of width * 3 bytes. The import and the encoding are timed apart; setting
// up the configuration before and copying the result after are in neither time.
Encoded libwebp_encode(const std::uint8_t* rgb, int width, int height, float quality, Import import, unsigned threads) {
  Encoded out;
  WebPConfig config;
  // Fills the whole configuration with defaults; the quality of 75 given here is replaced on the
  // next line.
  WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f);
  config.quality = quality;
  config.alpha_compression = 1;
  WebPPicture pic;
  WebPPictureInit(&pic);
  pic.width = width;
  pic.height = height;
  const auto t0 = Clock::now();
  switch (import) {
    case Import::LibwebpArgb:
      // With ARGB kept in the picture, a lossy encode converts to YUV inside WebPEncode. That cost
      // then shows up in the encode time, so the roads should be compared by the sum of both
      // stages.
      pic.use_argb = 1;
      WebPPictureImportRGB(&pic, rgb, width * 3);
      break;
    case Import::LibwebpYuv:
      pic.use_argb = 0;
      WebPPictureImportRGB(&pic, rgb, width * 3);
      break;
    case Import::Own:
      // Stops the program if the import fails, as an unfilled picture would make the times and the
      // byte comparison meaningless.
      if (!korvane::import_rgb_to_webp_yuv(pic, rgb, 3, static_cast<std::size_t>(width) * 3, false, threads)) std::abort();
      break;
  }
  const auto t1 = Clock::now();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  // The encoder hands its output over in pieces through pic.writer, which finds the growing buffer
  // through this pointer. Both must be set before WebPEncode runs.
  pic.custom_ptr = &writer;
  WebPEncode(&config, &pic);
  const auto t2 = Clock::now();
  // The bytes are copied out first because the next call frees the writer's memory. Freeing the
  // picture does not cover that buffer, hence the two clean-up calls.
  out.bytes.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&pic);
  out.import_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  out.encode_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  if (argc < 2) {
    std::fprintf(stderr, "usage: webp_stages FILE [RUNS] [QUALITY] [THREADS]\n");
    return 2;
  }
  const char* path = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int quality = argc > 3 ? std::atoi(argv[3]) : 80;
  const unsigned threads =
      argc > 4 ? static_cast<unsigned>(std::max(1, std::atoi(argv[4]))) : static_cast<unsigned>(processor_count());

  const std::vector<std::uint8_t> file = read_file(path);
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const double plain_decode_ms = best_ms(runs, [&] { rgb = plain_decode(file, width, height); });

  // This load is not timed; it lets the timed ones below start with the file already read once.
  Result<LoadedImage> loaded = load_input_image(path);
  const double load_ms = best_ms(runs, [&] { loaded = load_input_image(path); });
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s: %s\n", path, error_user_text(loaded.error()).c_str());
    return 1;
  }
  // This reference and the profile's span below both point into loaded, so it must not be assigned
  // again after this line.
  const Picture& picture = loaded->decoded.picture;
  ConversionOptions options;
  options.format = OutputFormat::Webp;
  options.quality = static_cast<std::uint8_t>(quality);

  std::span<const std::uint8_t> icc;
  if (loaded->decoded.metadata.icc) icc = *loaded->decoded.metadata.icc;
  const double colour_ms = best_ms(runs, [&] { (void)prepare_colour(picture, icc, options); });

  // The minima are kept per stage, so the fastest import and the fastest encode of a road may come
  // from different runs.
  double import_ms[3] = {1e300, 1e300, 1e300}, encode_ms[3] = {1e300, 1e300, 1e300};
  std::vector<std::uint8_t> bytes[3];
  for (int r = 0; r < runs; ++r) {
    // The three roads take turns within each run, so a slow spell of the machine does not fall on
    // one of them alone.
    for (int i = 0; i < 3; ++i) {
      Encoded e = libwebp_encode(rgb.data(), width, height, static_cast<float>(quality), static_cast<Import>(i), threads);
      import_ms[i] = std::min(import_ms[i], e.import_ms);
      encode_ms[i] = std::min(encode_ms[i], e.encode_ms);
      bytes[i] = std::move(e.bytes);
    }
  }
  // A placeholder until the first timed call replaces it, which happens because runs is at least
  // 1.
  Result<ConvertedImage> converted = error_cancelled();
  const double in_memory_ms = best_ms(runs, [&] {
    converted = convert_in_memory(*loaded, options, std::nullopt, CancelCheck([] { return false; }));
  });

  std::printf("%s: %dx%d, %s ICC profile, best of %d, %u import threads\n", path, width, height,
              loaded->decoded.metadata.icc ? "with" : "no", runs, threads);
  std::printf("  plain libjpeg decode:          %8.2f ms\n", plain_decode_ms);
  std::printf("  load_input_image:              %8.2f ms\n", load_ms);
  std::printf("  prepare_colour:                %8.2f ms\n", colour_ms);
  const char* names[3] = {"libwebp ARGB import", "libwebp YUV import", "own YUV import"};
  for (int i = 0; i < 3; ++i) {
    std::printf("  %-22s %8.2f ms + WebPEncode %8.2f ms%s\n", names[i], import_ms[i], encode_ms[i],
                bytes[i] == bytes[0] ? "" : "  BYTES DIFFER");
  }
  // A WebP file starts with 12 bytes of RIFF header that include the total size, which changes
  // when metadata is added. So the plain file after its header is compared with the tail of the
  // converted one: for a plain file of 1000 bytes, the last 988 bytes of each. Chunks placed ahead
  // of the image are thereby ignored.
  std::printf("  convert_in_memory:             %8.2f ms%s\n", in_memory_ms,
              converted.ok() && converted->encoded.bytes.size() >= 12 &&
                      std::equal(bytes[0].begin() + 12, bytes[0].end(), converted->encoded.bytes.end() - (bytes[0].size() - 12))
                  ? ""
                  : "  (bytes differ from the plain road, metadata aside)");
  return 0;
}
