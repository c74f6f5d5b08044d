#pragma once
// Text placed into HTML or XML.

#include <string>
#include <string_view>

namespace zerlino {

// & < > " ' as &amp; &lt; &gt; &quot; &#39;.
std::string htmlEscape(std::string_view text);

}  // namespace zerlino
