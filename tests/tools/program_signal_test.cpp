// The program itself, told to end by a signal as a service manager or a
// closing terminal would: it closes as its own close does and exits with 0
// (killed by the signal, the shell would see 128 + its number). A signal
// during a scan is followed further in tests/app (QuitSignal).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

namespace {

std::string BuiltBinary(const char* name) {
    const std::string sim = SIM_BINARY;
    return platform::JoinPath(sim.substr(0, sim.rfind('/')), name);
}

class ProgramSignals : public SimStationTest {};

}  // namespace

TEST_F(ProgramSignals, TermAndHangUpWhileConnectedEndTheProgramCleanly) {
    EnsureQtApp();
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(platform::FileExists(BuiltBinary("tarvolin")));
    std::filesystem::copy(RESOURCES_DIR, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::string runtime = platform::JoinPath(folder_, "runtime");
    ASSERT_TRUE(platform::MakeFolders(runtime));

    for (const char* signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        sim_->SetPistonPosition(300);
        // The program, then, once the test has seen it connected, the signal;
        // the script ends with the program's own exit code.
        const std::string go = platform::JoinPath(folder_, std::string("signal-now-") + signal);
        const std::string script = "'" + BuiltBinary("tarvolin") + "' & p=$!; n=0; while [ ! -f '" + go +
                                   "' ] && [ $n -lt 900 ]; do sleep 0.1; n=$((n+1)); done; kill -" + signal +
                                   " $p; wait $p";
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QString::fromStdString(folder_));
        program.start(xvfb, {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", QString::fromStdString(script)});
        ASSERT_TRUE(program.waitForStarted(10000));

        // Connected: the detector streams and the USER page waits for its user.
        const bool connected = WaitFor([&] { return sim_->Detector().streaming; }, 60000);
        platform::SleepMs(1000);
        ASSERT_TRUE(platform::AtomicReplace(go, "", nullptr));
        // Generous: the close waits for each reader at most 10 s.
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_TRUE(connected) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

// A prefs.cfg of 50 MB makes the start slow: the signal lands while it is
// read (before the handlers, in the COM-port step, as the page opens). Each
// ends the program without a crash: 0 once the handlers are in, the signal's
// own code before.
TEST_F(ProgramSignals, TermWhileALargePrefsFileLoadsEndsWithoutACrash) {
    EnsureQtApp();
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    std::filesystem::copy(RESOURCES_DIR, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::string runtime = platform::JoinPath(folder_, "runtime");
    ASSERT_TRUE(platform::MakeFolders(runtime));
    const std::string prefsPath = platform::JoinPath(folder_, "prefs.cfg");
    std::string prefs;
    ASSERT_TRUE(platform::ReadFileBytes(prefsPath, prefs));
    prefs += "[padding]\r\n";
    for (int i = 0; prefs.size() < 50u * 1024 * 1024; ++i)
        prefs += "padding_key_" + std::to_string(i) + " some text to make the file large 0123456789\r\n";
    ASSERT_TRUE(platform::AtomicReplace(prefsPath, prefs, nullptr));

    for (const char* delay : {"0.5", "3", "8"}) {
        SCOPED_TRACE(delay);
        sim_->SetPistonPosition(300);
        const std::string script = "'" + BuiltBinary("tarvolin") + "' & p=$!; sleep " + delay + "; kill -TERM $p; wait $p";
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QString::fromStdString(folder_));
        program.start(xvfb, {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", QString::fromStdString(script)});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(program.waitForFinished(150000)) << "the program did not end";
        const std::string errors = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // 143: the signal came before the handlers were in (the default action).
        EXPECT_TRUE(program.exitCode() == 0 || program.exitCode() == 128 + SIGTERM)
            << program.exitCode() << "\n" << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }
}
