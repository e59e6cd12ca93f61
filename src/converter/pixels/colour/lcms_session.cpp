/*
 * Wraps one Little CMS context whose error messages land in the session that owns it. Profiles and
 * transforms are made in that context, and a step that fails yields a null handle, which
 * transform() accepts and passes on as null, so a caller can check once at the end.
 */
#include "converter/pixels/colour/lcms_session.h"

#include <limits>

namespace korvane::pixels {

LcmsSession::LcmsSession() {
  // The session's own address is the context's user data, which is how log_error finds its way
  // back; the object must therefore stay where it is.
  context_ = cmsCreateContext(nullptr, this);
  if (context_ != nullptr) cmsSetLogErrorHandlerTHR(context_, &LcmsSession::log_error);
}

LcmsSession::~LcmsSession() {
  if (context_ != nullptr) cmsDeleteContext(context_);
}

void LcmsSession::log_error(cmsContext context, cmsUInt32Number /*code*/, const char* text) {
  auto* session = static_cast<LcmsSession*>(cmsGetContextUserData(context));
  if (session != nullptr && text != nullptr) session->last_error_ = text;
}

LcmsSession::Profile LcmsSession::open_profile(std::span<const std::uint8_t> bytes) {
  if (!ok()) return Profile();
  // The engine takes a 32-bit length, and the cast below would cut a larger one short.
  if (bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) {
    last_error_ = "profile too large";
    return Profile();
  }
  return Profile(cmsOpenProfileFromMemTHR(context_, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

LcmsSession::Profile LcmsSession::srgb_profile() {
  if (!ok()) return Profile();
  return Profile(cmsCreate_sRGBProfileTHR(context_));
}

LcmsSession::Transform LcmsSession::transform(const Profile& from, cmsUInt32Number from_format, const Profile& to,
                                              cmsUInt32Number to_format) {
  if (!ok() || !from || !to) return Transform();
  // Without the copy flag the engine leaves alpha samples in the output unwritten.
  return Transform(cmsCreateTransformTHR(context_, from.get(), from_format, to.get(), to_format, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA));
}

std::string LcmsSession::last_error() const {
  if (!ok()) return "the colour engine could not start";
  return last_error_.empty() ? "no further detail" : last_error_;
}

}  // namespace korvane::pixels
