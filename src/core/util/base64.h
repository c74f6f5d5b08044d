#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <string>
#include <string_view>

namespace zerlino {

std::string base64Encode(std::string_view bytes);

}  // namespace zerlino
