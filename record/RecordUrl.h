#pragma once
// The record server's URL in messages: never its password. libpq's own
// parser finds the password, so that what the program shows hides what
// libpq sends, in any of libpq's forms (postgresql://user:password@host/db,
// ...?password=..., host=h password='a b' dbname=d).
#include <string>

namespace otp {

// The URL as messages may show it: as it was written, the value of its
// password (and sslpassword) as ***. A URL that libpq cannot read is shown
// as kUnreadableRecordUrl, never as it was written.
std::string ShownRecordUrl(const std::string& url);
constexpr const char* kUnreadableRecordUrl = "(a URL that does not read)";

// Whether libpq reads `url` as a connection string whose secrets can be
// hidden (ShownRecordUrl shows more than kUnreadableRecordUrl).
bool RecordUrlReads(const std::string& url);

// `text` (words of libpq's or the server's, which may quote the connection
// string) without the secrets of `url`: the URL itself as ShownRecordUrl
// shows it, and its password's value, wherever either appears, as ***.
std::string WithoutSecrets(const std::string& text, const std::string& url);

}  // namespace otp
