#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace korvane::pixels {

// One Little CMS context with its own error log, for one call: nothing is shared between
// threads, and the engine's messages can be quoted in our errors.
class LcmsSession {
 public:
  LcmsSession();
  ~LcmsSession();
  LcmsSession(const LcmsSession&) = delete;
  LcmsSession& operator=(const LcmsSession&) = delete;

  struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
  };
  struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
  };
  using Profile = std::unique_ptr<void, ProfileCloser>;
  using Transform = std::unique_ptr<void, TransformDeleter>;

  bool ok() const { return context_ != nullptr; }
  // Null when the profile cannot be parsed (see last_error()).
  Profile open_profile(std::span<const std::uint8_t> bytes);
  Profile srgb_profile();
  // A transform with the default intent; extra channels (alpha) are copied unchanged.
  Transform transform(const Profile& from, cmsUInt32Number from_format, const Profile& to,
                      cmsUInt32Number to_format);

  // The engine's last message, or a stand-in when it gave none.
  std::string last_error() const;

 private:
  static void log_error(cmsContext context, cmsUInt32Number code, const char* text);

  cmsContext context_ = nullptr;
  std::string last_error_;
};

}  // namespace korvane::pixels
