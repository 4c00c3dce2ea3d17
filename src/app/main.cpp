// The desktop program: the main window, the hidden progress window, and the
// event loop until the main window closes.
//   quorvel [FOLDER]   FOLDER is selected in the folder tree

#include <QCommandLineParser>

#include <cstdio>
#include <memory>

#include "core/platform/heap.h"
#include "ui/application.h"
#include "ui/form_storage.h"
#include "ui/main_form.h"
#include "ui/progress_form.h"
#include "ui/start_folder.h"

namespace {

void DescribeCommandLine(QCommandLineParser& commandLine) {
  commandLine.setApplicationDescription(
      QStringLiteral("Shrinks every picture in a folder tree into a JPEG file in its sub-folder downsampeled."));
  commandLine.addHelpOption();
  commandLine.addVersionOption();
  commandLine.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("the folder to select in the folder tree"),
                                    QStringLiteral("[FOLDER]"));
}

// --help and --version print and end the program without a display, so
// under an application object that asks for no window system: QApplication
// aborts without one. A command line that this parser does not read alone
// (Qt's own options, -platform and the like) goes on to the window's.
void AnswerHelpWithoutDisplay(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(quorvel::ui::kApplicationTitle));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
  QCommandLineParser commandLine;
  DescribeCommandLine(commandLine);
  if (!commandLine.parse(QCoreApplication::arguments())) return;
  for (const char* answer : {"help", "help-all", "version"}) {
    if (commandLine.isSet(QString::fromLatin1(answer))) commandLine.process(core);  // prints and exits 0
  }
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::KeepLargeBuffersForReuse();
  AnswerHelpWithoutDisplay(argc, argv);
  quorvel::ui::TQuorvelApplication application(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
  // Qt has taken its own options (-platform, -display, ...) out of argv.
  QCommandLineParser commandLine;
  DescribeCommandLine(commandLine);
  commandLine.process(application);  // ends the program on --help, --version or a bad option
  const QStringList folders = commandLine.positionalArguments();
  for (qsizetype i = 1; i < folders.size(); ++i) {
    std::fprintf(stderr, "quorvel: only one FOLDER is selected; %s is ignored\n", qPrintable(folders[i]));
  }

  const std::unique_ptr<QSettings> settings = quorvel::ui::OpenProgramSettings();
  quorvel::ui::TProgressForm progress;  // hidden until a run shows it
  quorvel::ui::TQuorvelMainForm mainForm(progress, *settings);
  mainForm.show();
  // After the restore, which may rebuild the tree from a stored root; a
  // folder that cannot be selected leaves the tree as restored.
  if (!folders.isEmpty()) {
    const QString problem = quorvel::ui::SelectStartFolder(*mainForm.folderTree, folders.first());
    if (!problem.isEmpty()) std::fprintf(stderr, "quorvel: %s\n", qPrintable(problem));
  }
  application.exec();
  return 0;
}
