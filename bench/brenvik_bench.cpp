// Benchmarks of the lists at a million rows, each beside a baseline measured in the same run.
//
//   open_window/1M_rows       the program's start with a 1,000,000-row (about 39 MB) daiban.txt:
//                             the form created (lists loaded) until its window is exposed;
//                             baseline: the same with empty list files.
//   load/ours                 LoadListFile of that file; baseline load/vector_of_strings: the
//                             same lines read into one std::string per row.
//   type_ahead_miss           a key press that matches no row of 1,000,000; baseline: of 1,000.
//   append_delete             add a row and delete the selected one in a 1,000,000-row list;
//                             baseline: in an empty list.
//   save                      both lists saved as the close does, with a 1,000,000-row pending
//                             list; baseline: the same bytes written to a file and synced.
//   save_merged               the same save when another writer appended a row meanwhile and
//                             ten rows were deleted here: read again, lined up and merged; with
//                             how much the peak memory grew in it (merge_peak_kb), beside the
//                             file's 37 MiB; baseline: save.
//   delete_scattered          one row deleted at a random place of a 1,000,000-row list, over and
//                             over, the giving back of deleted rows' bytes included; the slowest
//                             single delete is shown as max_cpu_ms; baseline: a 1,000-row list.
//   first_add_after_load      the first row added after loading 1,000,000 rows, with the memory
//                             it took (rss_kb); baseline: after loading 1,000 rows.
//   repaint_long_row          repaint the pending list whose first row is one line of 100 MB;
//                             baseline: the same with a row of 100 bytes.
//   align_rows/scattered      AlignRows of a 1,000,000-row list (every 50th row empty, 20 rows
//                             removed here) with the same list after 100 scattered changes (rows
//                             deleted, inserted, edited); align_rows/unrelated: with 1,000,000
//                             rows it shares none with, which overruns the diff's budget;
//                             baseline align_rows/hash_rows: hashing the 1,000,000 rows (about
//                             37 bytes each), which aligning them needs first.
// Peak memory of a whole start, measured in fresh processes, is printed first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/form1.h"
#include "lists/listfiles.h"
#include "lists/rowalign.h"
#include "platform/forms/application.h"
#include "platform/forms/messagebox.h"

namespace {

constexpr int kRows = 1000000;

std::string MakeListDirectory(const std::string& name, int rows) {
  const std::string dir = "/tmp/brenvik-bench-" + name;
  QDir(QString::fromStdString(dir)).removeRecursively();
  QDir().mkpath(QString::fromStdString(dir));
  std::ofstream pending(dir + "/daiban.txt", std::ios::binary);
  for (int i = 0; i < rows; ++i) pending << "to-do item number " << 1000000 + i << " of the list\r\n";
  std::ofstream(dir + "/wancheng.txt", std::ios::binary);
  return dir;
}

// Shows the main form as the program does and waits until it is on screen.
void ShowMainForm() {
  Form1->ShowAtStart();
  if (!QTest::qWaitForWindowExposed(Form1)) {
    std::fprintf(stderr, "the window was never exposed\n");
    std::exit(1);
  }
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// In a fresh process: start the window in `dir` and print the peak memory.
int MeasureStart(const char* dir, int argc, char** argv) {
  if (chdir(dir) != 0) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  Application->CreateForm(Form1);
  ShowMainForm();
  std::printf("%ld\n", PeakKilobytes());
  return 0;
}

long PeakOfStart(const std::string& self, const std::string& dir) {
  const std::string command = "'" + self + "' --measure-start '" + dir + "'";
  FILE* out = popen(command.c_str(), "r");
  long kb = -1;
  if (out && std::fscanf(out, "%ld", &kb) != 1) kb = -1;
  if (out) pclose(out);
  return kb;
}

std::string bigDir;
std::string smallDir;
std::string emptyDir;

void OpenWindow(benchmark::State& state, const std::string& dir) {
  QDir::setCurrent(QString::fromStdString(dir));
  for (auto _ : state) {
    Application->CreateForm(Form1);
    ShowMainForm();
    state.PauseTiming();
    delete Form1;
    Form1 = nullptr;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
void BM_OpenWindow_Baseline_EmptyLists(benchmark::State& s) { OpenWindow(s, emptyDir); }
void BM_OpenWindow_1M_Rows(benchmark::State& s) { OpenWindow(s, bigDir); }

void BM_Load_Ours(benchmark::State& state) {
  const std::string file = bigDir + "/daiban.txt";
  for (auto _ : state) {
    TStrings rows;
    LoadListFile(file, rows);
    benchmark::DoNotOptimize(rows.Count());
  }
}

void BM_Load_Baseline_VectorOfStrings(benchmark::State& state) {
  const std::string file = bigDir + "/daiban.txt";
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rows.push_back(std::move(line));
    }
    benchmark::DoNotOptimize(rows.size());
  }
}

void TypeAheadMiss(benchmark::State& state, int rows) {
  QDir::setCurrent(QString::fromStdString(emptyDir));
  Application->CreateForm(Form1);
  ShowMainForm();
  TStrings& items = Form1->bsSkinListBox1->Items();
  {
    TStringsUpdate update(items);
    for (int i = 0; i < rows; ++i) items.Add("to-do item number " + std::to_string(i));
  }
  QTest::qWait(0);
  QWidget* area = Form1->bsSkinListBox1->RowArea();
  area->setFocus();
  for (auto _ : state) {
    QTest::keyClick(area, 'z');  // no row starts with "z"
    QTest::qWait(0);
  }
  delete Form1;
  Form1 = nullptr;
}
void BM_TypeAheadMiss_Baseline_1K(benchmark::State& s) { TypeAheadMiss(s, 1000); }
void BM_TypeAheadMiss_1M(benchmark::State& s) { TypeAheadMiss(s, kRows); }

void AppendDelete(benchmark::State& state, const std::string& dir) {
  QDir::setCurrent(QString::fromStdString(dir));
  Application->CreateForm(Form1);
  ShowMainForm();
  TbsSkinListBox* list = Form1->bsSkinListBox1;
  for (auto _ : state) {
    list->Items().Add("a new row");
    list->SetItemIndex(list->Items().Count() - 1);
    list->Items().Delete(list->ItemIndex());
    QCoreApplication::processEvents();
  }
  delete Form1;
  Form1 = nullptr;
}
void BM_AppendDelete_Baseline_Empty(benchmark::State& s) { AppendDelete(s, emptyDir); }
void BM_AppendDelete_1M(benchmark::State& s) { AppendDelete(s, bigDir); }

double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_Save_1M_Rows(benchmark::State& state) {
  QDir::setCurrent(QString::fromStdString(bigDir));
  TStrings pending, completed;
  LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
  for (auto _ : state) SaveListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
}

// Another writer appended a row to the file, and ten rows were deleted here: the save reads the
// file again, lines it up with the rows read and merges. In a fresh process each time, which
// reports how much its peak memory grew in the save (merge_peak_kb).
void BM_Save_Merged_1M_Rows(benchmark::State& state) {
  const std::string dir = MakeListDirectory("merge", kRows);
  const std::string copy = dir + "/daiban.orig";
  std::rename((dir + "/daiban.txt").c_str(), copy.c_str());
  double grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove((dir + "/daiban.txt").c_str());
    std::system(("cp " + copy + " " + dir + "/daiban.txt").c_str());
    int report[2];
    if (pipe(report) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(1);
      TStrings pending, completed;
      LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
      for (int i = 0; i < 10; ++i) pending.Delete(i * 90000);
      std::ofstream("daiban.txt", std::ios::binary | std::ios::app)
          << "added by another writer\r\n";
      const long before = PeakKilobytes();
      const auto t0 = std::chrono::steady_clock::now();
      SaveListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
      const double figures[2] = {
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
          static_cast<double>(PeakKilobytes() - before)};
      if (write(report[1], figures, sizeof figures) != sizeof figures) _exit(1);
      _exit(pending.Count() == kRows - 10 + 1 ? 0 : 2);
    }
    close(report[1]);  // a child that fails to report ends the read
    double figures[2] = {0, 0};
    const bool reported = read(report[0], figures, sizeof figures) == sizeof figures;
    int status = 0;
    waitpid(pid, &status, 0);
    close(report[0]);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("the merge failed");
    state.SetIterationTime(figures[0]);
    grown = std::max(grown, figures[1]);
    state.ResumeTiming();
  }
  state.counters["merge_peak_kb"] = grown;
}

void BM_Save_Baseline_WriteAndSync(benchmark::State& state) {
  std::ifstream in(bigDir + "/daiban.txt", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string file = bigDir + "/plain-copy.txt";
  for (auto _ : state) {
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
  }
  std::remove(file.c_str());
}

void DeleteScattered(benchmark::State& state, int rows) {
  TStrings list;
  std::string text;
  for (int i = 0; i < rows; ++i) text += "to-do item number " + std::to_string(1000000 + i) + " of the list\r\n";
  list.SetText(text);
  text = {};
  std::mt19937 random(1);
  double slowest = 0;
  for (auto _ : state) {
    if (list.Count() < rows / 2) {
      state.PauseTiming();
      list.SetText(std::string(list.Get(0)) + "\r\n");
      for (int i = 0; i < rows; ++i) list.Add("to-do item number " + std::to_string(i));
      state.ResumeTiming();
    }
    // Processor time of this thread: what the delete costs, whatever else the machine does.
    const double start = ThreadMilliseconds();
    list.Delete(static_cast<int>(random() % list.Count()));
    slowest = std::max(slowest, ThreadMilliseconds() - start);
  }
  state.counters["max_cpu_ms"] = slowest;
}
void BM_DeleteScattered_Baseline_1K(benchmark::State& s) { DeleteScattered(s, 1000); }
void BM_DeleteScattered_1M(benchmark::State& s) { DeleteScattered(s, kRows); }

void FirstAddAfterLoad(benchmark::State& state, const std::string& dir) {
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<TStrings>();
    LoadListFile(dir + "/daiban.txt", *list);
    const long before = ResidentKilobytes();
    state.ResumeTiming();
    list->Add("one more row");
    state.PauseTiming();
    state.counters["rss_kb"] = static_cast<double>(ResidentKilobytes() - before);
    list.reset();
    state.ResumeTiming();
  }
}
void BM_FirstAddAfterLoad_Baseline_1K(benchmark::State& s) { FirstAddAfterLoad(s, smallDir); }
void BM_FirstAddAfterLoad_1M(benchmark::State& s) { FirstAddAfterLoad(s, bigDir); }
void RepaintLongRow(benchmark::State& state, std::size_t bytes) {
  QDir::setCurrent(QString::fromStdString(emptyDir));
  Application->CreateForm(Form1);
  ShowMainForm();
  std::string row;
  row.reserve(bytes);
  while (row.size() < bytes) row += "to-do item number 1000000 of the list ";
  row.resize(bytes);
  Form1->bsSkinListBox1->Items().Add(row);
  row = std::string();
  QWidget* viewport = Form1->bsSkinListBox1->RowArea()->viewport();
  for (auto _ : state) viewport->repaint();
  delete Form1;
  Form1 = nullptr;
}
void BM_RepaintLongRow_Baseline_100B(benchmark::State& s) { RepaintLongRow(s, 100); }
void BM_RepaintLongRow_100MB(benchmark::State& s) { RepaintLongRow(s, 100'000'000); }

// The rows of a list, as views into one text, and their hashes.
struct AlignedList {
  std::string text;
  std::vector<std::size_t> ends;  // where each row ends in the text
  std::vector<std::string_view> rows;
  std::vector<std::uint64_t> hashes;
  std::vector<bool> removed;

  void Add(std::string_view row) {
    text += row;
    ends.push_back(text.size());
  }
  void Finish() {
    std::size_t at = 0;
    for (std::size_t end : ends) {
      rows.push_back(std::string_view(text).substr(at, end - at));
      hashes.push_back(std::hash<std::string_view>{}(rows.back()));
      at = end;
    }
    removed.resize(rows.size());
  }
};

struct AlignInput {
  AlignedList base, changed, unrelated;
};

const AlignInput& AlignRowsInput() {
  static const AlignInput input = [] {
    AlignInput in;
    std::vector<std::string> rows;
    for (int i = 0; i < kRows; ++i)
      rows.push_back(
          i % 50 == 0 ? "" : "to-do item number " + std::to_string(1000000 + i) + " of the list");
    for (const std::string& row : rows) in.base.Add(row);
    in.base.Finish();
    std::mt19937 random(5);
    for (int k = 0; k < 20; ++k) in.base.removed[random() % kRows] = true;
    // 100 changes at random places: a third deleted, a third inserted, a third edited.
    const char kinds[] = {'d', 'i', 'e'};
    std::vector<char> change(kRows, 0);
    for (int k = 0; k < 100; ++k) change[random() % kRows] = kinds[k % 3];
    for (int i = 0; i < kRows; ++i) {
      if (change[i] == 'i') in.changed.Add("a row another program put in " + std::to_string(i));
      if (change[i] == 'e') in.changed.Add(rows[i] + ", edited");
      if (change[i] == 0 || change[i] == 'i') in.changed.Add(rows[i]);
    }
    in.changed.Finish();
    for (int i = 0; i < kRows; ++i)
      in.unrelated.Add("another list's item number " + std::to_string(1000000 + i));
    in.unrelated.Finish();
    return in;
  }();
  return input;
}

void BM_AlignRows_Baseline_HashRows(benchmark::State& state) {
  const AlignedList& list = AlignRowsInput().base;
  std::vector<std::uint64_t> hashes(list.rows.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < list.rows.size(); ++i)
      hashes[i] = std::hash<std::string_view>{}(list.rows[i]);
    benchmark::DoNotOptimize(hashes.data());
  }
}

void AlignRowsWith(benchmark::State& state, const AlignedList& now) {
  const AlignedList& base = AlignRowsInput().base;
  std::size_t matched = 0;
  for (auto _ : state) {
    const std::vector<int> match = AlignRows(base.hashes, base.removed, now.hashes);
    matched = std::count_if(match.begin(), match.end(), [](int j) { return j >= 0; });
  }
  state.counters["matched"] = static_cast<double>(matched);
}
void BM_AlignRows_Scattered(benchmark::State& s) { AlignRowsWith(s, AlignRowsInput().changed); }
void BM_AlignRows_Unrelated(benchmark::State& s) { AlignRowsWith(s, AlignRowsInput().unrelated); }

}  // namespace

BENCHMARK(BM_OpenWindow_Baseline_EmptyLists)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenWindow_1M_Rows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Load_Baseline_VectorOfStrings)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeAheadMiss_Baseline_1K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadMiss_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendDelete_Baseline_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendDelete_1M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save_Baseline_WriteAndSync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Save_1M_Rows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Save_Merged_1M_Rows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_DeleteScattered_Baseline_1K)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DeleteScattered_1M)->Unit(benchmark::kMicrosecond)->Iterations(300000);
BENCHMARK(BM_FirstAddAfterLoad_Baseline_1K)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_FirstAddAfterLoad_1M)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_RepaintLongRow_Baseline_100B)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintLongRow_100MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlignRows_Baseline_HashRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignRows_Scattered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignRows_Unrelated)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--measure-start") return MeasureStart(argv[2], argc, argv);

  bigDir = MakeListDirectory("big", kRows);
  emptyDir = MakeListDirectory("empty", 0);
  smallDir = MakeListDirectory("small", 1000);
  const double fileMB = QFileInfo(QString::fromStdString(bigDir + "/daiban.txt")).size() / 1e6;
  const long empty = PeakOfStart(argv[0], emptyDir);
  const long big = PeakOfStart(argv[0], bigDir);
  std::printf("peak memory of a start: empty lists %.1f MB (baseline), %d rows %.1f MB; "
              "above the baseline %.1f MB = %.2f x the file's %.1f MB\n",
              empty / 1e3, kRows, big / 1e3, (big - empty) / 1e3, (big - empty) / 1e3 / fileMB,
              fileMB);

  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  SetMessageBoxHook([](const TMessageBoxRequest&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(QString::fromStdString(bigDir)).removeRecursively();
  QDir(QString::fromStdString(emptyDir)).removeRecursively();
  QDir(QString::fromStdString(smallDir)).removeRecursively();
  return 0;
}
