#include "app/application.h"
#include "app/instancechannel.h"
#include "core/run/fanoutsettings.h"
#include "core/store/programfolder.h"
#include "gui/mainwindow/appinfo.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/web/browserprofile.h"
#include "gui/web/webenginebrowser.h"
#include "gui/widgets/qtprompter.h"
#include "gui/widgets/theme.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: korvalt [--data-dir DIR] [PROJECT.tdl]\n"
                      "Runs one search over many websites at once.\n"
                      "\n"
                      "  PROJECT.tdl       project to open; handed to the running copy when there is one\n"
                      "  --data-dir DIR    keep every file of Korvalt in DIR (working copy, lock, browser\n"
                      "                    profile, recent list, settings); copies on other folders run\n"
                      "                    side by side\n"
                      "  -h, --help        print this text and exit\n"
                      "  -v, --version     print the version and exit\n";

struct CommandLine
{
    QString dataDir;
    QString project;
};

// Read before any window system is touched, so that --help and --version work without a display.
// Exits for --help, --version and a wrong command line.
CommandLine parseCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({ help, version, dataDir });
    parser.addPositionalArgument(QStringLiteral("PROJECT.tdl"), QString(), QStringLiteral("[PROJECT.tdl]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "korvalt: %s\n\n%s", qPrintable(parser.errorText()), kUsage);
        std::exit(2);
    }
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
    if (parser.isSet(version)) {
        std::printf("korvalt %s\n", qPrintable(AppInfo::kVersion));
        std::exit(0);
    }
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "korvalt: only one project can be named\n\n%s", kUsage);
        std::exit(2);
    }
    CommandLine result;
    result.dataDir = parser.value(dataDir);
    if (!parser.positionalArguments().isEmpty())
        result.project = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    const CommandLine commandLine = parseCommandLine(argc, argv);

    // Chromium refuses to start its sandbox as root; only then is it switched off.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // No organisation: Qt's own per-user folders are then .../korvalt, never .../Korvalt/Korvalt.
    QCoreApplication::setApplicationName(QStringLiteral("korvalt"));
    QCoreApplication::setApplicationVersion(AppInfo::kVersion);

    KorvaltApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(AppInfo::kDesktopId);
    Theme::apply(app);

    TfrmMain::Options options;
    const ProgramFolders folders = resolveProgramFolders(commandLine.dataDir);
    if (commandLine.dataDir.isEmpty()) {
        adoptEarlierSettings(folders,
            { QCoreApplication::applicationDirPath(),
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    + QStringLiteral("/Korvalt/Korvalt") });
    }
    options.programFolder = folders.data;
    options.configFolder = folders.config;
    options.cacheFolder = folders.cache;
    options.startupProject = commandLine.project;

    // Two copies on one program folder would empty each other's working copy: a later copy hands
    // its project to the one that owns the folder and ends.
    QLockFile::LockError lockError = QLockFile::NoError;
    const auto lock = lockProgramFolder(options.programFolder, &lockError);
    if (!lock) {
        QString handOverTrouble;
        if (lockError == QLockFile::LockFailedError
            && InstanceChannel::handOver(
                options.programFolder, options.startupProject, 3000, &handOverTrouble))
            return 0;
        if (!handOverTrouble.isEmpty())
            std::fprintf(stderr, "korvalt: %s\n", qPrintable(handOverTrouble));
        const QString folder = QDir::toNativeSeparators(options.programFolder);
        const QString text = lockError == QLockFile::LockFailedError
            ? QStringLiteral("Korvalt is already running with the program folder %1.\r\n\r\n"
                             "Switch to that window, or start this copy with --data-dir and another folder.")
                  .arg(folder)
            : QStringLiteral("Korvalt cannot write to its program folder %1.\r\n\r\n"
                             "Check the folder's permissions, or start Korvalt with --data-dir and a folder "
                             "you can write to.")
                  .arg(folder);
        QMessageBox::warning(nullptr, AppInfo::kTitle, text);
        return 1;
    }
    InstanceChannel channel(options.programFolder);
    if (!channel.listen())
        std::fprintf(stderr, "korvalt: %s\n", qPrintable(channel.errorString()));

    // Sites may share engine processes: far less memory and much faster wide searches, at the cost
    // of the engine's process-per-site isolation. Off unless the user asks for it.
    const int renderers = FanOutSettings::read(folders.config).rendererProcesses;
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (renderers > 0 && !engineFlags.contains("renderer-process-limit")) {
        engineFlags += " --renderer-process-limit=" + QByteArray::number(renderers);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags.trimmed());
    }
    WebEngineBrowser::prepareEngine();

    // One profile for every browser, kept in the program folder, so a login made while learning a
    // site still holds when it is searched. Declared first: it must outlive the window's pages.
    BrowserProfile profile(folders.data, folders.cache);
    QtPrompter prompter;
    prompter.setTitle(AppInfo::kTitle);
    TfrmMain window(prompter, systemShellOpener(), profile.factory(), options);
    window.setCleanBrowsers(profile.cleanFactory());
    prompter.setParent(&window);
    QObject::connect(
        &channel, &InstanceChannel::activationRequested, &window, &TfrmMain::activateFromOutside);
    window.showMaximized();
    QMetaObject::invokeMethod(&window, &TfrmMain::FormActivate, Qt::QueuedConnection);
    return app.exec();
}
