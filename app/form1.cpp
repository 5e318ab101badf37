/*
 * Handles the main window's events: the first list box mirrors daiban.txt and the second
 * wancheng.txt, read on create and written together on close query, while popup items move the
 * selected row across or delete it, the button adds the entry box's text and a click copies a
 * pending row back. Every handler reaches the controls through the global Form1, not this, so
 * Form1 must be set before any event fires.
 */
#include "form1.h"

#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/forms/application.h"
#include "platform/system/shell.h"

TForm1* Form1 = nullptr;

void TForm1::FormCreate(TObject*) {
  // Both lists are loaded whatever became of the first; each failure gets its message box.
  const auto failures = LoadListFiles({{"daiban.txt", &Form1->bsSkinListBox1->Items()},
                                       {"wancheng.txt", &Form1->bsSkinListBox2->Items()}});
  // LoadListFiles gives the errors back instead of throwing, and rethrowing each one inside
  // Application->Invoke hands it to the application, which reports it.
  for (const auto& failure : failures) Application->Invoke([&] { std::rethrow_exception(failure); });
}

void TForm1::N1Click(TObject*) {
  MoveItem(Form1->bsSkinListBox1->Items(), Form1->bsSkinListBox1->ItemIndex(),
           Form1->bsSkinListBox2->Items());
}

void TForm1::N2Click(TObject*) {
  MoveItem(Form1->bsSkinListBox2->Items(), Form1->bsSkinListBox2->ItemIndex(),
           Form1->bsSkinListBox1->Items());
}

// CanClose is left untouched, so this handler never holds the close back.
void TForm1::FormCloseQuery(TObject*, bool&) {
  // Both lists are written as one change, so that a row moved between them is never lost.
  SaveListFiles({{"daiban.txt", &Form1->bsSkinListBox1->Items()},
                 {"wancheng.txt", &Form1->bsSkinListBox2->Items()}});
}

void TForm1::N3Click(TObject*) {
  DeleteItem(Form1->bsSkinListBox1->Items(), Form1->bsSkinListBox1->ItemIndex());
}

void TForm1::N4Click(TObject*) {
  DeleteItem(Form1->bsSkinListBox2->Items(), Form1->bsSkinListBox2->ItemIndex());
}

void TForm1::bsSkinXFormButton1Click(TObject*) {
  AddItem(Form1->bsSkinEdit1->Text(), Form1->bsSkinListBox1->Items());
}

void TForm1::bsSkinLinkLabel1Click(TObject*) {
  WinExec("explorer.exe  http://tamsel.example.com/", 5);
}

void TForm1::bsSkinListBox1ListBoxClick(TObject*) {
  if (auto item = PickItem(Form1->bsSkinListBox1->Items(), Form1->bsSkinListBox1->ItemIndex()))
    Form1->bsSkinEdit1->SetText(*item);
}
