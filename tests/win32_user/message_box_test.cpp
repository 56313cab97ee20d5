// Headless message boxes: written to standard error, answered with the default button,
// recorded for tests.
#include "user_fixture.h"
#include "win32/user/message_box_record.h"

namespace {

// Clears the record before each test, so the counts and the emptiness checked below concern only
// the boxes that the test itself opened.
class MessageBoxes : public test::UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        glow::user::clearRecordedMessageBoxes();
    }
};

TEST_F(MessageBoxes, DefaultButtonAnswersAndEveryCallIsRecorded)
{
    HWND owner = createMain(32, 32);
    struct Case {
        UINT type;
        int answer;
    };
    // Without an MB_DEFBUTTON flag the first button answers, so the plain MB_YESNO box gives
    // IDYES. The last row asks for a fourth button on a box that has two, and the expected answer
    // is Cancel, the last one there.
    const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK},
                          {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                          {MB_YESNO | MB_ICONQUESTION, IDYES},
                          {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                          {MB_RETRYCANCEL | MB_DEFBUTTON4, IDCANCEL}};
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxA(owner, "Something failed.", "main", c.type), c.answer);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("glow: message box \"main\" (error): Something failed. [answered OK]"), std::string::npos)
        << log;
    auto calls = glow::user::recordedMessageBoxes();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].text, "Something failed.");
    EXPECT_EQ(calls[0].caption, "main");
    EXPECT_EQ(calls[0].type, UINT(MB_OK | MB_ICONERROR));
    EXPECT_EQ(calls[0].owner, owner);
    EXPECT_EQ(calls[1].answer, IDCANCEL);
    glow::user::clearRecordedMessageBoxes();
    EXPECT_TRUE(glow::user::recordedMessageBoxes().empty());
}

TEST_F(MessageBoxes, ADestroyedOwnerFailsTheCall)
{
    HWND owner = createMain(32, 32);
    DestroyWindow(owner);
    testing::internal::CaptureStderr();
    // Zero is MessageBoxA's failure result and no button's identifier, so it cannot be mistaken
    // for an answer.
    EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_OK), 0);
    // The text is dropped, but the call is needed: it ends the capture, and googletest allows only
    // one capture of stderr at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(glow::user::recordedMessageBoxes().empty());
}

}  // namespace
