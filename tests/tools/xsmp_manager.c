/*
 * xsmp_manager: a small but real X session manager (XSMP over ICE) for end-to-end tests.
 *
 * It listens on a local unix socket only and prints the SESSION_MANAGER address as its first
 * line on stdout (and, with -a FILE, writes it to FILE, complete when the file appears). Start
 * the program under test with SESSION_MANAGER set to that address; Qt's xcb platform then
 * registers with this manager. Each wait gives up after 20 s (-t SECONDS) with "timeout".
 *
 * Then drive it with one command per line on stdin; each command answers one line on stdout:
 *   wait-client    waits for the next client to register, makes it the current client and
 *                  prints its client id
 *   save shutdown  SaveYourself(Both, shutdown, interact Any, not fast) to the current client;
 *                  grants every InteractRequest, waits for SaveYourselfDone and prints
 *                  "done success", "done failure", or "cancelled" when the client cancelled the
 *                  shutdown in InteractDone (a manager then sends ShutdownCancelled: "cancel")
 *   save           the same as a checkpoint (no shutdown), followed by SaveComplete
 *   cancel         ShutdownCancelled; prints "ok" once the client has read it, or "rejected"
 *                  when the client answered with an error (no shutdown was in progress)
 *   die            Die; waits until the client closes its connection and prints "gone"
 *   quit           prints "bye" and exits (so does the end of stdin)
 * A command for a client that has disconnected prints "gone"; before any client registered,
 * "error no client". What happens on the wire is traced on stderr.
 *
 * Example:
 *   coproc SM { exec xsmp_manager 2>sm.log; }
 *   read -r address <&"${SM[0]}"
 *   SESSION_MANAGER=$address program & pid=$!
 *   echo wait-client >&"${SM[1]}"; read -r id <&"${SM[0]}"
 *   echo save shutdown >&"${SM[1]}"; read -r answer <&"${SM[0]}"   # done success
 */
#define _GNU_SOURCE /* struct ucred */

#include <X11/ICE/ICEconn.h>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Exported by libICE's transport layer without a header; the one way to keep ICE off TCP. */
extern int _IceTransNoListen(const char* protocol);

enum { kMaxClients = 64, kMaxConnections = 64, kLineMax = 512 };

struct Client {
  SmsConn sms;
  char* id;
  bool reported; /* handed out by wait-client */
  bool gone;
  /* Counted, so that a reply to a save that timed out cannot answer a later one. */
  int saves_sent;
  int saves_done;
  bool last_save_ok;
  bool shutdown_cancelled;
  int pings_sent;
  int pings_answered;
  int errors;
};

static struct Client clients[kMaxClients];
static int client_count;
static struct Client* current;

static IceConn connections[kMaxConnections];
static int connection_count;

static IceListenObj* listeners;
static int listener_count;

static int timeout_ms = 20000;
static volatile sig_atomic_t stop_signal;

static char input[kLineMax * 4];
static size_t input_len;
static bool input_eof;

static void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("xsmp_manager: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

static void Answer(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

static const char* ClientName(const struct Client* c) {
  return c->id ? c->id : "(unregistered)";
}

static struct Client* ClientOfIce(IceConn ice) {
  for (int i = 0; i < client_count; ++i)
    if (clients[i].sms && SmsGetIceConnection(clients[i].sms) == ice) return &clients[i];
  return NULL;
}

static void ForgetClient(struct Client* c, const char* why) {
  if (!c->sms) return;
  Trace("client %s gone (%s)", ClientName(c), why);
  SmsCleanUp(c->sms);
  c->sms = NULL;
  c->gone = true;
}

/* Closes a connection at once, without asking the peer: it has gone or broken the protocol. */
static void DropConnection(IceConn ice, const char* why) {
  struct Client* c = ClientOfIce(ice);
  if (c) ForgetClient(c, why);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
}

/* ---- XSMP callbacks from the clients ---- */

static Status RegisterClient(SmsConn sms, SmPointer data, char* previous_id) {
  struct Client* c = data;
  /* A restarted client may keep the id this manager gave it; any other id is refused, and the
     client then registers afresh. */
  bool known = false;
  if (previous_id) {
    for (int i = 0; i < client_count && !known; ++i)
      known = clients[i].id && strcmp(clients[i].id, previous_id) == 0 && clients[i].gone;
  }
  Trace("<- RegisterClient previous-id=%s%s", previous_id ? previous_id : "(none)",
        previous_id && !known ? " (unknown, refused)" : "");
  if (previous_id && !known) {
    free(previous_id);
    return 0;
  }
  char* id = previous_id ? previous_id : SmsGenerateClientID(sms);
  if (!id) {
    /* SmsGenerateClientID needs a network address; a local id in the same form will do. */
    char fallback[64];
    snprintf(fallback, sizeof fallback, "2xsmp-%ld-%ld-%d", (long)getpid(), (long)time(NULL),
             (int)(c - clients));
    id = strdup(fallback);
  }
  c->id = id;
  SmsRegisterClientReply(sms, id);
  Trace("-> RegisterClientReply %s", id);
  return 1;
}

static void InteractRequest(SmsConn sms, SmPointer data, int dialog_type) {
  Trace("<- InteractRequest dialog=%s", dialog_type == SmDialogError ? "Error" : "Normal");
  SmsInteract(sms);
  Trace("-> Interact");
}

static void InteractDone(SmsConn sms, SmPointer data, Bool cancel_shutdown) {
  struct Client* c = data;
  Trace("<- InteractDone cancel-shutdown=%s", cancel_shutdown ? "True" : "False");
  if (cancel_shutdown) c->shutdown_cancelled = true;
}

static void SaveYourselfRequest(SmsConn sms, SmPointer data, int save_type, Bool shutdown,
                                int interact_style, Bool fast, Bool global) {
  Trace("<- SaveYourselfRequest type=%d shutdown=%d interact=%d fast=%d global=%d (ignored)",
        save_type, shutdown, interact_style, fast, global);
}

static void SaveYourselfPhase2Request(SmsConn sms, SmPointer data) {
  Trace("<- SaveYourselfPhase2Request");
  SmsSaveYourselfPhase2(sms);
  Trace("-> SaveYourselfPhase2");
}

static void SaveYourselfDone(SmsConn sms, SmPointer data, Bool success) {
  struct Client* c = data;
  Trace("<- SaveYourselfDone success=%s", success ? "True" : "False");
  c->last_save_ok = success;
  ++c->saves_done;
}

static void CloseConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
  struct Client* c = data;
  Trace("<- CloseConnection%s%s", count > 0 ? " reason=" : "", count > 0 ? reasons[0] : "");
  SmFreeReasons(count, reasons);
  IceConn ice = SmsGetIceConnection(sms);
  ForgetClient(c, "closed its connection");
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
}

static void SetProperties(SmsConn sms, SmPointer data, int count, SmProp** props) {
  for (int i = 0; i < count; ++i) {
    Trace("<- SetProperties %s", props[i]->name);
    SmFreeProperty(props[i]);
  }
  free(props);
}

static void DeleteProperties(SmsConn sms, SmPointer data, int count, char** names) {
  for (int i = 0; i < count; ++i) {
    Trace("<- DeleteProperties %s", names[i]);
    free(names[i]);
  }
  free(names);
}

static void GetProperties(SmsConn sms, SmPointer data) {
  Trace("<- GetProperties");
  SmsReturnProperties(sms, 0, NULL);
}

static Status NewClient(SmsConn sms, SmPointer manager_data, unsigned long* mask,
                        SmsCallbacks* callbacks, char** failure_reason) {
  if (client_count == kMaxClients) {
    *failure_reason = strdup("too many clients for this test session manager");
    return 0;
  }
  struct Client* c = &clients[client_count++];
  memset(c, 0, sizeof *c);
  c->sms = sms;
  Trace("new XSMP connection");

  memset(callbacks, 0, sizeof *callbacks);
  callbacks->register_client.callback = RegisterClient;
  callbacks->register_client.manager_data = c;
  callbacks->interact_request.callback = InteractRequest;
  callbacks->interact_request.manager_data = c;
  callbacks->interact_done.callback = InteractDone;
  callbacks->interact_done.manager_data = c;
  callbacks->save_yourself_request.callback = SaveYourselfRequest;
  callbacks->save_yourself_request.manager_data = c;
  callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
  callbacks->save_yourself_phase2_request.manager_data = c;
  callbacks->save_yourself_done.callback = SaveYourselfDone;
  callbacks->save_yourself_done.manager_data = c;
  callbacks->close_connection.callback = CloseConnection;
  callbacks->close_connection.manager_data = c;
  callbacks->set_properties.callback = SetProperties;
  callbacks->set_properties.manager_data = c;
  callbacks->delete_properties.callback = DeleteProperties;
  callbacks->delete_properties.manager_data = c;
  callbacks->get_properties.callback = GetProperties;
  callbacks->get_properties.manager_data = c;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
          SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
          SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
  return 1;
}

static void PingReply(IceConn ice, IcePointer data) {
  struct Client* c = data;
  ++c->pings_answered;
}

/* ---- ICE plumbing ---- */

/* The clients carry no ICE cookie: AcceptConnection lets only this user's processes in. */
static Bool AcceptLocalHost(char* host) {
  return True;
}

static void WatchConnection(IceConn ice, IcePointer data, Bool opening, IcePointer* watch_data) {
  if (opening) {
    if (connection_count < kMaxConnections) connections[connection_count++] = ice;
    return;
  }
  for (int i = 0; i < connection_count; ++i) {
    if (connections[i] == ice) {
      connections[i] = connections[--connection_count];
      break;
    }
  }
}

/* The default handlers exit the process; a broken client must only end its own connection. */
static void IgnoreIoError(IceConn ice) {}

static const char* ErrorClassName(int error_class) {
  switch (error_class) {
    case IceBadMinor:
      return "BadMinor";
    case IceBadState:
      return "BadState";
    case IceBadLength:
      return "BadLength";
    case IceBadValue:
      return "BadValue";
    default:
      return "other";
  }
}

static void LogIceError(IceConn ice, Bool swap, int minor, unsigned long sequence, int error_class,
                        int severity, IcePointer values) {
  Trace("<- ICE error %s (0x%x) for message %d", ErrorClassName(error_class), error_class, minor);
}

static void LogSmsError(SmsConn sms, Bool swap, int minor, unsigned long sequence, int error_class,
                        int severity, SmPointer values) {
  Trace("<- XSMP error %s (0x%x) for our message %d", ErrorClassName(error_class), error_class,
        minor);
  for (int i = 0; i < client_count; ++i)
    if (clients[i].sms == sms) ++clients[i].errors;
}

static void AcceptConnection(IceListenObj listener) {
  IceAcceptStatus status;
  IceConn ice = IceAcceptConnection(listener, &status);
  if (!ice || status != IceAcceptSuccess) {
    Trace("could not accept a connection (%d)", status);
    return;
  }
  struct ucred peer;
  socklen_t len = sizeof peer;
  if (getsockopt(IceConnectionNumber(ice), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 ||
      peer.uid != getuid()) {
    Trace("refused a connection from another user");
    DropConnection(ice, "another user");
  }
}

static void ServeConnection(IceConn ice) {
  IceProcessMessagesStatus status = IceProcessMessages(ice, NULL, NULL);
  if (status == IceProcessMessagesIOError) {
    DropConnection(ice, "connection broken");
  } else if (status == IceProcessMessagesSuccess &&
             IceConnectionStatus(ice) == IceConnectRejected) {
    DropConnection(ice, "connection setup rejected");
  }
  /* IceProcessMessagesConnectionClosed: ICE has already freed it and told WatchConnection. */
}

static long NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* Serves the clients for up to wait_ms (-1: no limit). Returns true when stdin is readable. */
static bool Serve(int wait_ms, bool watch_stdin) {
  struct pollfd fds[1 + kMaxConnections + kMaxConnections];
  IceListenObj fd_listener[1 + kMaxConnections + kMaxConnections];
  IceConn fd_connection[1 + kMaxConnections + kMaxConnections];
  int n = 0;
  if (watch_stdin) {
    fds[n] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
    fd_listener[n] = NULL;
    fd_connection[n++] = NULL;
  }
  for (int i = 0; i < listener_count && n < (int)(sizeof fds / sizeof fds[0]); ++i) {
    fds[n] = (struct pollfd){.fd = IceGetListenConnectionNumber(listeners[i]), .events = POLLIN};
    fd_listener[n] = listeners[i];
    fd_connection[n++] = NULL;
  }
  for (int i = 0; i < connection_count && n < (int)(sizeof fds / sizeof fds[0]); ++i) {
    fds[n] = (struct pollfd){.fd = IceConnectionNumber(connections[i]), .events = POLLIN};
    fd_listener[n] = NULL;
    fd_connection[n++] = connections[i];
  }
  int ready = poll(fds, n, wait_ms);
  if (ready < 0) {
    if (errno != EINTR) Trace("poll: %s", strerror(errno));
    return false;
  }
  bool stdin_ready = false;
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    if (fd_listener[i]) {
      AcceptConnection(fd_listener[i]);
    } else if (fd_connection[i]) {
      /* An earlier connection's messages may have closed this one meanwhile. */
      for (int j = 0; j < connection_count; ++j) {
        if (connections[j] == fd_connection[i]) {
          ServeConnection(fd_connection[i]);
          break;
        }
      }
    } else {
      stdin_ready = true;
    }
  }
  return stdin_ready;
}

/* Serves the clients until done(c) holds (true) or the time is up (false). */
static bool WaitFor(bool (*done)(const struct Client*), const struct Client* c) {
  long deadline = NowMs() + timeout_ms;
  while (!done(c)) {
    long left = deadline - NowMs();
    if (left <= 0 || stop_signal) return false;
    Serve((int)left, false);
  }
  return true;
}

/* ---- Commands ---- */

static bool HasUnreportedClient(const struct Client* unused) {
  for (int i = 0; i < client_count; ++i)
    if (clients[i].id && !clients[i].reported) return true;
  return false;
}

static bool SaveFinished(const struct Client* c) {
  return c->gone || c->saves_done >= c->saves_sent;
}

static bool PingAnswered(const struct Client* c) {
  return c->gone || c->pings_answered >= c->pings_sent;
}

static bool Gone(const struct Client* c) {
  return c->gone;
}

static void WaitClient(void) {
  if (!WaitFor(HasUnreportedClient, NULL)) {
    Answer("timeout");
    return;
  }
  for (int i = 0; i < client_count; ++i) {
    if (clients[i].id && !clients[i].reported) {
      clients[i].reported = true;
      current = &clients[i];
      break;
    }
  }
  Answer(current->id);
}

/* True when the current client can be sent a message; answers for it otherwise. */
static bool CurrentClientThere(void) {
  if (!current) {
    Answer("error no client");
    return false;
  }
  if (current->gone) {
    Answer("gone");
    return false;
  }
  return true;
}

static void Save(bool shutdown) {
  if (!CurrentClientThere()) return;
  struct Client* c = current;
  c->shutdown_cancelled = false;
  ++c->saves_sent;
  SmsSaveYourself(c->sms, SmSaveBoth, shutdown, SmInteractStyleAny, False);
  Trace("-> SaveYourself type=Both shutdown=%s interact=Any fast=False",
        shutdown ? "True" : "False");
  if (!WaitFor(SaveFinished, c)) {
    Answer("timeout");
  } else if (c->gone) {
    Answer("gone");
  } else if (c->shutdown_cancelled) {
    Answer("cancelled");
  } else {
    if (!shutdown) {
      SmsSaveComplete(c->sms);
      Trace("-> SaveComplete");
    }
    Answer(c->last_save_ok ? "done success" : "done failure");
  }
}

static void Cancel(void) {
  if (!CurrentClientThere()) return;
  struct Client* c = current;
  int errors = c->errors;
  SmsShutdownCancelled(c->sms);
  Trace("-> ShutdownCancelled");
  /* The client answers a ping only after it has read everything sent before it. */
  ++c->pings_sent;
  IcePing(SmsGetIceConnection(c->sms), PingReply, c);
  if (!WaitFor(PingAnswered, c)) {
    Answer("timeout");
  } else if (c->gone) {
    Answer("gone");
  } else {
    Answer(c->errors > errors ? "rejected" : "ok");
  }
}

static void Die(void) {
  if (!CurrentClientThere()) return;
  SmsDie(current->sms);
  Trace("-> Die");
  Answer(WaitFor(Gone, current) ? "gone" : "timeout");
}

/* Runs one command line; false for quit. */
static bool Run(char* line) {
  char* words[4];
  int count = 0;
  for (char *save = NULL, *w = strtok_r(line, " \t\r", &save); w && count < 4;
       w = strtok_r(NULL, " \t\r", &save))
    words[count++] = w;
  if (count == 0) {
    Answer("error empty command");
  } else if (count == 1 && strcmp(words[0], "wait-client") == 0) {
    WaitClient();
  } else if (count == 2 && strcmp(words[0], "save") == 0 && strcmp(words[1], "shutdown") == 0) {
    Save(true);
  } else if (count == 1 && strcmp(words[0], "save") == 0) {
    Save(false);
  } else if (count == 1 && strcmp(words[0], "cancel") == 0) {
    Cancel();
  } else if (count == 1 && strcmp(words[0], "die") == 0) {
    Die();
  } else if (count == 1 && strcmp(words[0], "quit") == 0) {
    Answer("bye");
    return false;
  } else {
    Answer("error unknown command");
  }
  return true;
}

/* Takes the next whole line from stdin into line, reading only when none is buffered. */
static bool NextLine(char* line, bool may_read) {
  for (;;) {
    char* end = memchr(input, '\n', input_len);
    if (end) {
      size_t len = (size_t)(end - input);
      size_t keep = len < kLineMax - 1 ? len : kLineMax - 1;
      memcpy(line, input, keep);
      line[keep] = '\0';
      input_len -= len + 1;
      memmove(input, end + 1, input_len);
      return true;
    }
    if (input_eof || !may_read) return false;
    if (input_len == sizeof input) input_len = 0; /* an endless line: drop it */
    ssize_t got = read(STDIN_FILENO, input + input_len, sizeof input - input_len);
    if (got < 0 && errno == EINTR) return false;
    if (got <= 0) {
      input_eof = true;
      if (input_len == 0 || input_len == sizeof input) return false;
      input[input_len++] = '\n'; /* the last line lacked its newline */
      continue;
    }
    input_len += (size_t)got;
    may_read = false;
  }
}

static void OnSignal(int sig) {
  stop_signal = sig;
}

static int Usage(const char* self) {
  fprintf(stderr, "usage: %s [-a ADDRESS_FILE] [-t TIMEOUT_SECONDS]\n", self);
  return 2;
}

static bool WriteAddressFile(const char* path, const char* address) {
  /* Written beside and renamed, so that whoever waits for the file reads it whole. */
  size_t len = strlen(path) + 8;
  char* temp = malloc(len);
  snprintf(temp, len, "%s.part", path);
  FILE* f = fopen(temp, "w");
  bool ok = f && fprintf(f, "%s\n", address) > 0;
  if (f && fclose(f) != 0) ok = false;
  if (ok && rename(temp, path) != 0) ok = false;
  if (!ok) {
    Trace("cannot write %s: %s", path, strerror(errno));
    unlink(temp);
  }
  free(temp);
  return ok;
}

int main(int argc, char** argv) {
  const char* address_file = NULL;
  int opt;
  while ((opt = getopt(argc, argv, "a:t:")) != -1) {
    if (opt == 'a') {
      address_file = optarg;
    } else if (opt == 't' && atoi(optarg) > 0) {
      timeout_ms = atoi(optarg) * 1000;
    } else {
      return Usage(argv[0]);
    }
  }
  if (optind != argc) return Usage(argv[0]);

  struct sigaction sa = {0};
  sa.sa_handler = OnSignal; /* no SA_RESTART: poll and read return and the loop ends */
  sigaction(SIGINT, &sa, NULL);
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGHUP, &sa, NULL);
  signal(SIGPIPE, SIG_IGN); /* a client that went away must not take the manager with it */

  IceSetIOErrorHandler(IgnoreIoError);
  IceSetErrorHandler(LogIceError);
  SmsSetErrorHandler(LogSmsError);
  char error[256];
  if (!SmsInitialize("brenvik-tests", "1.0", NewClient, NULL, AcceptLocalHost, sizeof error,
                     error)) {
    Trace("SmsInitialize: %s", error);
    return 1;
  }
  _IceTransNoListen("tcp");
  if (!IceListenForConnections(&listener_count, &listeners, sizeof error, error)) {
    Trace("IceListenForConnections: %s", error);
    return 1;
  }
  for (int i = 0; i < listener_count; ++i) IceSetHostBasedAuthProc(listeners[i], AcceptLocalHost);
  IceAddConnectionWatch(WatchConnection, NULL);

  char* address = IceComposeNetworkIdList(listener_count, listeners);
  Trace("listening on %s", address);
  int status = 0;
  if (address_file && !WriteAddressFile(address_file, address)) status = 1;
  if (status == 0) Answer(address);
  free(address);

  char line[kLineMax];
  while (status == 0 && !stop_signal) {
    if (NextLine(line, false) || (Serve(-1, true) && NextLine(line, true))) {
      if (!Run(line)) break;
    } else if (input_eof) {
      break;
    }
  }
  if (stop_signal) Trace("stopped by signal %d", (int)stop_signal);

  IceConn open[kMaxConnections];
  int open_count = connection_count;
  memcpy(open, connections, sizeof open);
  for (int i = 0; i < open_count; ++i) DropConnection(open[i], "manager quits");
  IceFreeListenObjs(listener_count, listeners);
  return status;
}
