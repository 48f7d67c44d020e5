// The record server's URL in messages: libpq's own reading finds the
// password in every form of the URL, and what is shown never holds it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/RecordUrl.h"

namespace otp {
namespace {

TEST(RecordUrl, ThePasswordIsHiddenInEveryFormOfTheUrl) {
    const std::string unreadable = kUnreadableRecordUrl;
    struct Row {
        const char* what;
        std::string url, shown;
    };
    const std::vector<Row> rows = {
        {"no password", "postgresql://otp@server/line", "postgresql://otp@server/line"},
        {"user and password", "postgresql://otp:pw@server/line", "postgresql://otp:***@server/line"},
        {"the other scheme", "postgres://otp:pw@server:5433/line", "postgres://otp:***@server:5433/line"},
        {"a ? in the password", "postgresql://otp:pa?ss@server/line", "postgresql://otp:***@server/line"},
        {"a : in the password", "postgresql://otp:pa:ss@server/line", "postgresql://otp:***@server/line"},
        {"an @ written %40", "postgresql://otp:p%40ss@server/line", "postgresql://otp:***@server/line"},
        {"an @ not encoded", "postgresql://otp:p@ss@server/line", unreadable},
        {"a / not encoded", "postgresql://otp:pa/ss@server/line", unreadable},
        {"a password parameter", "postgresql:///line?password=x", "postgresql:///line?password=***"},
        {"among parameters", "postgresql://otp@/line?host=/tmp&password=s3&port=5432",
         "postgresql://otp@/line?host=/tmp&password=***&port=5432"},
        {"a parameter's name encoded", "postgresql://otp@server/line?pass%77ord=x",
         "postgresql://otp@server/line?pass%77ord=***"},
        {"both places", "postgresql://otp:one@server/line?password=two",
         "postgresql://otp:***@server/line?password=***"},
        {"the key's password", "postgresql://otp@server/line?sslpassword=k", "postgresql://otp@server/line?sslpassword=***"},
        {"keyword form, quoted", "host=h password='a b' dbname=d", "host=h password=*** dbname=d"},
        {"keyword form, blanks around =", "host=h password = pw dbname=d", "host=h password = *** dbname=d"},
        {"keyword form, an escape", "password=a\\ b host=h", "password=*** host=h"},
        {"keyword form, no password", "host=h dbname=d", "host=h dbname=d"},
        {"an unknown parameter", "postgresql://otp:pw@server/line?nosuch=1", unreadable},
        {"an unclosed host", "postgresql://otp:pw@[::1/line", unreadable},
        {"an unclosed quote", "host=h password='pw", unreadable},
        {"no = after a keyword", "host=h password", unreadable},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShownRecordUrl(row.url), row.shown) << row.what;
        EXPECT_EQ(RecordUrlReads(row.url), row.shown != unreadable) << row.what;
    }
}

// libpq's and the server's words lose the URL and the password wherever
// they quote them.
TEST(RecordUrl, MessagesLoseTheUrlAndThePassword) {
    struct Row {
        std::string url, text, scrubbed;
    };
    const std::vector<Row> rows = {
        {"postgresql://otp:s3cret@server/line", "could not connect: postgresql://otp:s3cret@server/line: refused",
         "could not connect: postgresql://otp:***@server/line: refused"},
        {"postgresql://otp:p%40ss@server/line", "password \"p@ss\" or p%40ss", "password \"***\" or ***"},
        {"host=h password='a b' dbname=d", "options host=h password='a b' dbname=d; 'a b'",
         "options host=h password=*** dbname=d; ***"},
        {"postgresql://otp@server/line", "no password here", "no password here"},
        {"postgresql://otp:pw@server/line?nosuch=1", "invalid: postgresql://otp:pw@server/line?nosuch=1",
         "invalid: (a URL that does not read)"},
    };
    for (const Row& row : rows) EXPECT_EQ(WithoutSecrets(row.text, row.url), row.scrubbed) << row.url;
}

}  // namespace
}  // namespace otp
