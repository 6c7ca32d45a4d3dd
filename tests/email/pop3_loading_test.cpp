// A message as a POP3 server sends it, which only the mail reader hands over.
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "mail/email/email_loader.h"

namespace vantrel {
namespace {

TEST(Pop3Loading, LinesLoseTheDotStuffingAndTheEndMark) {
    LogNull log;
    const auto common = std::make_shared<EmailCommon>();
    Email2Ptr mail = createFromPop3(common, asBytes("Subject: s\r\n\r\n..one\r\ntwo\r\n...\r\n.\r\n"), {}, log);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->headerValue("Subject"), "s");
    EXPECT_EQ(mail->body().text(), ".one\r\ntwo\r\n..\r\n");

    Email2Ptr first = createFromPop3(common, asBytes("..\r\n.\r\n"), {}, log);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body().text().find(".."), std::string_view::npos);
}

}  // namespace
}  // namespace vantrel
