// The program itself, as `./run` starts it: on an X display (Xvfb), in a
// folder with the shipped resources, beside the station simulator. It must
// find the simulator's ports, connect (the detector streams, the piston is
// driven home) and show its GRAPH page; the screen is saved as a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

namespace {

// The program and the screen grabber are built beside the simulator.
std::string BuiltBinary(const char* name) {
    const std::string sim = SIM_BINARY;
    return platform::JoinPath(sim.substr(0, sim.rfind('/')), name);
}

class ProgramUnderXvfb : public SimStationTest {};

}  // namespace

TEST_F(ProgramUnderXvfb, StartsFindsTheSimulatorConnectsAndShowsTheGraphPage) {
    EnsureQtApp();
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(platform::FileExists(BuiltBinary("tarvolin")));
    ASSERT_TRUE(platform::FileExists(BuiltBinary("screen_grab")));
    std::filesystem::copy(RESOURCES_DIR, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    sim_->SetPistonPosition(300);

    // On the virtual display: the program, then, once the test has seen the
    // connection, a picture of the screen; the program is stopped after.
    const std::string shot = platform::JoinPath(folder_, "graph_page_xvfb.png");
    const std::string go = platform::JoinPath(folder_, "grab-now");
    const std::string script = "'" + BuiltBinary("tarvolin") + "' & p=$!; n=0; while [ ! -f '" + go +
                               "' ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done; '" +
                               BuiltBinary("screen_grab") + "' '" + shot + "'; r=$?; kill $p; wait $p; exit $r";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Its own single-instance lock: another copy of the program on this
    // machine (a developer's `./run`, say) must not stop this one.
    const std::string runtime = platform::JoinPath(folder_, "runtime");
    ASSERT_TRUE(platform::MakeFolders(runtime));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(folder_));
    program.start(xvfb, {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", QString::fromStdString(script)});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Connected: the detector streams and the USER page waits for its user.
    const bool connected = WaitFor([&] { return sim_->Detector().streaming; }, 40000);
    platform::SleepMs(1500);  // the page paints
    ASSERT_TRUE(platform::AtomicReplace(go, "", nullptr));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not stop";
    EXPECT_TRUE(connected) << "no connection: " << program.readAllStandardError().toStdString();

    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << program.readAllStandardError().toStdString();
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    // Something was drawn: the page's light face, not only the black root window.
    int light = 0;
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16) light += qGray(image.pixel(x, y)) > 200;
    EXPECT_GT(light, 500) << "the screen is empty";
    // Kept beside the other screenshots of the build.
    const std::string kept = platform::JoinPath(TEST_OUTPUT_DIR, "graph_page_xvfb.png");
    platform::CopyFile(shot, kept, true);
}
