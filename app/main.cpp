#include "app/form1.h"
#include "app/program.h"
#include "platform/forms/application.h"
#include "platform/forms/commandline.h"
#include "platform/skin/skinfont.h"

int main(int argc, char* argv[]) {
  // Before anything starts: --help and --version answer without a window or the lists.
  if (const auto status = AnswerCommandLine(argc, argv, ProgramCommandLine(), stdout, stderr))
    return *status;
  TApplication application(argc, argv, PrepareSkinFonts);
  Application->Initialize();
  SetProgramIdentity();
  LoadSkinFont();
  Application->SetTitle(QStringLiteral("Brenvik"));
  if (!Application->Invoke([] { Application->CreateForm(Form1); })) return 1;
  Application->Run();
  return 0;
}
