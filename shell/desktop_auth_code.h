#pragma once
// The sign-in code carried by the browser's callback request.

#include <string>
#include <string_view>

// The code in one raw request: the text after the first "code=", up to the next
// "code=", cut at the first "&", space, CR or LF and trimmed of white space.
// Empty when there is none. The request is not parsed as HTTP and the code is
// not percent-decoded; invalid UTF-8 becomes U+FFFD first.
std::string desktop_auth_code_from_request(std::string_view request_bytes);
