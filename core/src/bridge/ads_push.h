// The fixed answers of the ad and push commands. The launcher's code is shared with platforms
// that show ads and register for push; here there is nothing to drive, so each command checks
// its caller and arguments and answers as a platform without ads or push would.
#pragma once

#include <string_view>

namespace corvella::core {

// set_ads: no banner, no privacy choices to offer.
inline constexpr std::string_view kSetAdsAnswer = R"({"bannerHeight":0,"privacyOptions":false})";

// show_rewarded_ad: nothing was shown, so nothing was earned.
inline constexpr std::string_view kRewardedAdAnswer = R"({"earned":false,"reason":"unavailable"})";

// ad_privacy and push_registered answer null.
inline constexpr std::string_view kNullAnswer = "null";

// The user id set_ads may carry: exactly 36 bytes, each a hexadecimal digit (either case) or
// '-'. Where the hyphens stand is not checked.
bool is_ad_user_id(std::string_view text);

}  // namespace corvella::core
