// Entry of vorn-mpi: the same command line as vorn, run by every rank of an MPI job; rank 0
// writes what vorn writes, and every rank ends with its exit status.
#include <mpi.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args.hpp"
#include "mpi/collective.hpp"
#include "mpi/input_record.hpp"
#include "mpi/mpi_app.hpp"
#include "util/fd_write.hpp"

namespace {

// The options vorn-mpi adds to vorn's, taken out before vorn's parser sees the rest.
constexpr std::string_view kStats = "--mpi-stats";
constexpr std::string_view kHelpAddition =
    "\nvorn-mpi runs the same scan on every rank of an MPI job (mpirun -n N vorn-mpi ...):\n"
    "rank 0 writes the product, the other ranks build subtrees it hands them. One more\n"
    "option:\n"
    "      --mpi-stats\n"
    "          Write how the work was spread, one line per rank, on standard error\n";

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must surface as a write error, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  const bool first = vorn::mpi::world_rank() == 0;
  if (provided < MPI_THREAD_SERIALIZED) {
    // The communication thread and the pipeline's thread take turns calling MPI.
    if (first) vorn::write_all(STDERR_FILENO, "[error] the MPI library offers no thread support\n");
    MPI_Finalize();
    return 1;
  }
  bool stats = false;
  std::vector<const char*> words;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == kStats) {
      stats = true;
    } else {
      words.push_back(argv[i]);
    }
  }
  // Rank 0 alone reads what the command line names besides the tree (and standard input);
  // the others parse with its answers, so every rank runs the same Args.
  vorn::SystemInputs system;
  vorn::RecordingInputs recording(system);
  if (first) (void)vorn::parse_args(static_cast<int>(words.size()), words.data(), recording);
  vorn::ReplayedInputs replayed(vorn::mpi::share_inputs(recording.answers()));
  auto parsed = vorn::parse_args(static_cast<int>(words.size()), words.data(), replayed);
  if (auto* exit = std::get_if<vorn::ParseExit>(&parsed)) {
    if (first) {
      std::string out = exit->out;
      if (exit->status == 0 && out.starts_with("Summarize")) out += kHelpAddition;
      vorn::write_all(STDOUT_FILENO, out);
      vorn::write_all(STDERR_FILENO, exit->err);
    }
    MPI_Finalize();
    return exit->status;
  }
  auto result = vorn::mpi::MpiApp(std::get<vorn::Args>(std::move(parsed)), stats).run();
  int status = result ? 0 : vorn::exit_status(result.error());
  if (!result) {
    vorn::write_all(STDERR_FILENO, "[error] " + vorn::to_string(result.error()) + "\n");
    // A rank other than 0 fails only on its own (out of memory): the others may be waiting
    // for it, so the job ends here.
    if (!first) vorn::mpi::abort_all(status);
  }
  status = vorn::mpi::broadcast(status);
  MPI_Finalize();
  return status;
}
