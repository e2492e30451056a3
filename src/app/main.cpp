/*
 * Starts the program. It reads the command line before any window system exists, then sets the
 * engine and platform variables that must be in place before the application object and engine
 * start. It then resolves the program folders and takes the folder lock. A copy that cannot get
 * the lock either hands its project to the running owner through InstanceChannel and exits 0, or
 * reports why and exits 1; a search without a window never hands over and exits 1. With the lock
 * held, the batch path runs one BatchSearch and returns its status, while the window path listens
 * for later copies, builds TfrmMain and enters the event loop. Command-line mistakes exit with
 * status 2 from parseCommandLine.
 */
#include "app/application.h"
#include "app/instancechannel.h"
#include "core/results/runreport.h"
#include "core/run/fanoutsettings.h"
#include "core/store/programfolder.h"
#include "gui/mainwindow/appinfo.h"
#include "gui/mainwindow/batchsearch.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/web/browserprofile.h"
#include "gui/web/keychainsecretstore.h"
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

// The text printed for --help and after every command-line error; each error path prints its own
// line first and then this whole text to stderr.
const char kUsage[]
    = "Usage: korvalt [--data-dir DIR] [PROJECT.tdl]\n"
      "       korvalt [--data-dir DIR] --search TERM [--field NAME=VALUE ...] [--category NAME ...]\n"
      "               --export FILE.json|FILE.csv|FILE.html PROJECT.tdl\n"
      "Runs one search over many websites at once.\n"
      "\n"
      "  PROJECT.tdl         project to open; handed to the running copy when there is one\n"
      "  --data-dir DIR      keep every file of Korvalt in DIR (working copy, lock, browser\n"
      "                      profile, recent list, settings); copies on other folders run\n"
      "                      side by side\n"
      "  -h, --help          print this text and exit\n"
      "  -v, --version       print the version and exit\n"
      "\n"
      "Searching without a window (for scripts and schedulers):\n"
      "  --search TERM       search PROJECT.tdl for TERM (it fills the first search field), wait\n"
      "                      until every site has its verdict, write the results and exit 0\n"
      "  --field NAME=VALUE  fill the search field called NAME (repeatable)\n"
      "  --category NAME     search the sites of this category (repeatable); without it, the\n"
      "                      categories ticked when Korvalt last closed, or all of them\n"
      "  --export FILE       where to write the results: .json, .csv or .html by its extension\n"
      "A bad project or option exits with a message on stderr and a status other than 0.\n";

// What main needs from the command line. batch is set when any windowless option was given, and
// request is filled only then; project is already an absolute path, or empty.
struct CommandLine
{
    QString dataDir;
    QString project;
    bool batch = false;
    BatchRequest request;
};

// Read before any window system is touched, so that --help and --version work without a display.
// Exits for --help, --version and a wrong command line.
CommandLine parseCommandLine(int argc, char *argv[])
{
    // The parser expects the program name as the first entry, so argv[0] is kept; every argument
    // is decoded with the local 8-bit encoding.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    // The descriptions are empty because the parser's own help text is never printed; kUsage is
    // printed instead.
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption search(QStringLiteral("search"), QString(), QStringLiteral("TERM"));
    const QCommandLineOption field(QStringLiteral("field"), QString(), QStringLiteral("NAME=VALUE"));
    const QCommandLineOption category(QStringLiteral("category"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption exportFile(QStringLiteral("export"), QString(), QStringLiteral("FILE"));
    parser.addOptions({ help, version, dataDir, search, field, category, exportFile });
    parser.addPositionalArgument(QStringLiteral("PROJECT.tdl"), QString(), QStringLiteral("[PROJECT.tdl]"));
    // parse() leaves the reporting to this code, so a bad option prints kUsage and exits with
    // status 2.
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
    // Only one project can be opened or handed over, so a second file name is refused rather than
    // dropped.
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "korvalt: only one project can be named\n\n%s", kUsage);
        std::exit(2);
    }
    CommandLine result;
    result.dataDir = parser.value(dataDir);
    if (!parser.positionalArguments().isEmpty())
        result.project = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    // Every refusal has one form: the message, the usage text, then exit status 2. std::exit does
    // not return, so no check after a refusal sees the bad input.
    const auto refuse = [](const char *why) {
        std::fprintf(stderr, "korvalt: %s\n\n%s", why, kUsage);
        std::exit(2);
    };
    // Any one of the four windowless options switches to batch mode, so for example --category
    // alone is refused below for lacking --export.
    result.batch
        = parser.isSet(search) || parser.isSet(field) || parser.isSet(exportFile) || parser.isSet(category);
    if (result.batch) {
        if (!parser.isSet(exportFile))
            refuse("a search without a window needs --export FILE");
        if (result.project.isEmpty())
            refuse("a search without a window needs a PROJECT.tdl");
        if (!parser.isSet(search) && !parser.isSet(field))
            refuse("a search without a window needs --search TERM or --field NAME=VALUE");
        result.request.project = result.project;
        result.request.exportFile = QFileInfo(parser.value(exportFile)).absoluteFilePath();
        result.request.term = parser.value(search);
        for (const QString &pair : parser.values(field)) {
            // Splits at the first '=': "city=Paris=FR" gives the name "city" and the value
            // "Paris=FR", while "=Paris" (index 0) and "city" (index -1) are refused, so every
            // name is non-empty.
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0)
                refuse("--field takes NAME=VALUE");
            result.request.fields.append({ pair.left(equals), pair.mid(equals + 1) });
        }
        result.request.categories = parser.values(category);
        // Only checks that the extension names a known format; the format found here is not
        // stored, and the export path travels on in request.
        RunReport::Format format;
        if (!RunReport::formatOf(result.request.exportFile, &format))
            refuse("--export needs a file ending in .json, .csv or .html");
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Parsed first, so --help, --version and bad options exit before any window system or engine
    // is started.
    const CommandLine commandLine = parseCommandLine(argc, argv);

    // A search without a window needs no display: with none, pages are laid out off screen.
    // The engine's start-up notes are no business of a script's.
    if (commandLine.batch && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext*=false");
    // Offscreen is chosen only when neither kind of display is reachable and the user has not
    // named a platform; a non-empty QT_QPA_PLATFORM is left untouched.
    if (commandLine.batch && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start its sandbox as root; only then is it switched off.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Set before the application object is constructed, as Qt WebEngine requires shared OpenGL
    // contexts to be enabled by then.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // No organisation: Qt's own per-user folders are then .../korvalt, never .../Korvalt/Korvalt.
    QCoreApplication::setApplicationName(QStringLiteral("korvalt"));
    QCoreApplication::setApplicationVersion(AppInfo::kVersion);

    // Every environment variable above has to be set before this point, since the platform plugin
    // is loaded while the application object is built.
    KorvaltApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(AppInfo::kDesktopId);
    Theme::apply(app);

    TfrmMain::Options options;
    // With an empty dataDir the default per-user folders are used, and only in that case are
    // earlier locations (the executable's folder and a nested folder under the generic data
    // location) passed to adoptEarlierSettings.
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
    // The lock lives in main's scope and is held until main returns. lockError separates a folder
    // held by another copy (LockFailedError) from one that cannot be written.
    const auto lock = lockProgramFolder(options.programFolder, &lockError);
    // A windowless search neither hands over nor shows a dialog: it prints one line and exits with
    // status 1, so a script sees the failure.
    if (!lock && commandLine.batch) {
        std::fprintf(stderr, "korvalt: %s\n",
            qPrintable(lockError == QLockFile::LockFailedError
                    ? QStringLiteral("Korvalt is already running with the program folder %1; search with "
                                     "--data-dir and another folder, or close that copy first")
                          .arg(options.programFolder)
                    : QStringLiteral("cannot write to the program folder %1").arg(options.programFolder)));
        return 1;
    }
    if (!lock) {
        QString handOverTrouble;
        // Only a folder held by another copy has an owner to ask. When the owner sends its
        // receipt, this copy ends with status 0; otherwise it falls through to the warning.
        if (lockError == QLockFile::LockFailedError
            && InstanceChannel::handOver(
                options.programFolder, options.startupProject, 3000, &handOverTrouble))
            return 0;
        // handOverTrouble stays empty when there was nothing more to say than that no owner
        // answered, so only a real explanation is printed.
        if (!handOverTrouble.isEmpty())
            std::fprintf(stderr, "korvalt: %s\n", qPrintable(handOverTrouble));
        const QString folder = QDir::toNativeSeparators(options.programFolder);
        // The same two cases as the batch message, worded for a dialog; both end with status 1
        // once the warning is closed.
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
    // Sites may share engine processes: far less memory and much faster wide searches, at the cost
    // of the engine's process-per-site isolation. Off unless the user asks for it.
    const int renderers = FanOutSettings::read(folders.config).rendererProcesses;
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A renderer limit the user already put in QTWEBENGINE_CHROMIUM_FLAGS is kept. Example: with
    // no flags set and renderers 4, the variable becomes "--renderer-process-limit=4", with the
    // leading space trimmed away.
    if (renderers > 0 && !engineFlags.contains("renderer-process-limit")) {
        engineFlags += " --renderer-process-limit=" + QByteArray::number(renderers);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags.trimmed());
    }
    WebEngineBrowser::prepareEngine();

    // The batch path returns before the channel is made, so a windowless run never answers later
    // copies.
    if (commandLine.batch) {
        BrowserProfile profile(folders.data, folders.cache);
        KeychainSecretStore secrets;
        BatchSearch batch(options.programFolder, options.configFolder, profile.factory(), &secrets);
        return batch.run(commandLine.request);
    }
    // Made only after the lock is held, as listen() requires. A failure is printed, but the window
    // still opens, only without hand-overs.
    InstanceChannel channel(options.programFolder);
    if (!channel.listen())
        std::fprintf(stderr, "korvalt: %s\n", qPrintable(channel.errorString()));

    // One profile for every browser, kept in the program folder, so a login made while learning a
    // site still holds when it is searched. Declared first: it must outlive the window's pages.
    BrowserProfile profile(folders.data, folders.cache);
    QtPrompter prompter;
    prompter.setTitle(AppInfo::kTitle);
    // The window gets the prompter by reference and its browsers from the profile's factory; the
    // profile's clean factory reaches the add-website dialog through setCleanBrowsers.
    TfrmMain window(prompter, systemShellOpener(), profile.factory(), options);
    window.setCleanBrowsers(profile.cleanFactory());
    prompter.setParent(&window);
    // Hand-overs from later copies reach activateFromOutside, which raises the window and opens or
    // remembers the project.
    QObject::connect(
        &channel, &InstanceChannel::activationRequested, &window, &TfrmMain::activateFromOutside);
    window.showMaximized();
    // Queued so that start-up (settings and project loading) runs inside the event loop after the
    // maximised window is shown; changeEvent may queue it again, and FormActivate ignores repeats.
    QMetaObject::invokeMethod(&window, &TfrmMain::FormActivate, Qt::QueuedConnection);
    return app.exec();
}
