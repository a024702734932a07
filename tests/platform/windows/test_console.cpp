// The console under a running program: the modes it changes come back at
// every way out, and Ctrl-C ends it with the code of its kind.
#include <chrono>
#include <thread>

#include "windows_test.h"

namespace {

constexpr int listedFiles = 120;  // more than a screen, so that /P pauses
constexpr auto pollStep = std::chrono::milliseconds(20);
constexpr int pollSteps = 1500;

struct ConsoleModes {
    DWORD input = 0;
    DWORD output = 0;
    bool operator==(const ConsoleModes&) const = default;
};

HANDLE openConsoleHandle(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

BOOL WINAPI ignoreBreak(DWORD) { return TRUE; }

class ConsoleRun : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        in_ = openConsoleHandle(L"CONIN$");
        if (in_ == INVALID_HANDLE_VALUE && AllocConsole()) in_ = openConsoleHandle(L"CONIN$");
        out_ = openConsoleHandle(L"CONOUT$");
        if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE || !modes(before_))
            GTEST_SKIP() << "no console to run on";
        // Line input with echo, and no interpreting of sequences: the program
        // reads keys raw at the pause and turns sequences on for colour.
        SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        SetConsoleMode(out_, before_.output & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        modes(before_);
        for (int i = 0; i < listedFiles; ++i) tree.file(L"f" + std::to_wstring(i) + L".txt", "");
        // The test itself lives through the break it sends to the program.
        SetConsoleCtrlHandler(ignoreBreak, TRUE);
    }
    void TearDown() override {
        SetConsoleCtrlHandler(ignoreBreak, FALSE);
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
    }
    bool modes(ConsoleModes& m) const { return GetConsoleMode(in_, &m.input) && GetConsoleMode(out_, &m.output); }
    // The program waits at the pause once it reads keys raw: no line input,
    // no echo, no Ctrl-C processing.
    bool waitForPause() const {
        for (int i = 0; i < pollSteps; ++i) {
            ConsoleModes now;
            if (modes(now) && now.input == 0 && now.output != before_.output) return true;
            std::this_thread::sleep_for(pollStep);
        }
        return false;
    }
    void typeKey(wchar_t c) const {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = c;
        }
        DWORD written = 0;
        WriteConsoleInputW(in_, keys, 2, &written);
    }

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    ConsoleModes before_;
};

// Ctrl-C typed at the pause is a key read raw (code 1); a break anywhere
// else ends the program at once (code 255). Either way the console gets its
// modes back.
TEST_F(ConsoleRun, CtrlCEndsTheProgramAndTheConsoleModesComeBack) {
    enum class Break { typedAtPause, consoleEvent };
    struct Case {
        Break how;
        int code;
    };
    for (const Case& c : {Case{Break::typedAtPause, 1}, Case{Break::consoleEvent, 255}}) {
        Child program(quoted(widen(VXDIR_BINARY)) + L" T:\\ /P", Child::Output::console);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForPause()) << "the program did not reach the pause";
        if (c.how == Break::typedAtPause) typeKey(3);
        else GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        EXPECT_EQ(program.finish(), c.code);
        ConsoleModes after;
        ASSERT_TRUE(modes(after));
        EXPECT_EQ(after, before_);
    }
}

// A console at 65001 (UTF-8) takes the OEM code page for the DOS names (850
// in the German locale these tests run in), and a pipe from a program on it
// gets UTF-8: "Ø" comes through whole.
TEST_F(ConsoleRun, AConsoleAt65001GivesPipesUtf8) {
    ASSERT_EQ(GetOEMCP(), 850u) << "needs LC_ALL=de_DE.UTF-8";
    const UINT before = GetConsoleOutputCP();
    ASSERT_TRUE(SetConsoleOutputCP(CP_UTF8));
    env.set("VXDIR_CODEPAGE", "");
    EXPECT_EQ(hostCodePage(), 850);
    tree.file(L"\u00d8re.txt", "x");  // Øre.txt
    Child program(quoted(widen(VXDIR_BINARY)) + L" T:\\*.txt /B /XL", Child::Output::pipe);
    ASSERT_TRUE(program.started());
    const std::string listing = program.allOutput();
    EXPECT_NE(listing.find("\n" + narrow(tree.at(L"\u00d8re.txt")) + "\r\n"), std::string::npos) << listing;
    EXPECT_EQ(program.finish(), 0);
    SetConsoleOutputCP(before);
}

}  // namespace
