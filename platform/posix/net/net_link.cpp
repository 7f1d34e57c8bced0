#include "net_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gensio/gensio_os_funcs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/ioctl.h>

#include "console.h"
#include "deadline.h"
#include "inert_text.h"
#include "trace.h"
#include "monotonic.h"
#include "net_library.h"
#include "port_settings.h"
#include "serial.h"

namespace {

// The most of an authority's file that is read.
constexpr size_t kMostCaFile = 1 << 20;
// Telnet's escape, which begins each of its commands.
constexpr unsigned char kTelnetIac = 0xFF;
// The commands that take an option byte (WILL, WONT, DO, DONT), and the
// bounds of a subnegotiation.
constexpr unsigned char kTelnetWill = 251;
constexpr unsigned char kTelnetDont = 254;
constexpr unsigned char kTelnetSb = 250;
constexpr unsigned char kTelnetSe = 240;
// The descriptors looked through for a connection's socket.
constexpr int kMostDescriptors = 1024;
// How long a close may take to say goodbye to the server.
constexpr Duration kCloseLimit = std::chrono::seconds(1);
// How long a second connection listens for why the server closed the first.
constexpr Duration kHearAgainLimit = std::chrono::seconds(1);
// The file of the authority that signs the server's certificate, in place of
// the system's store.
constexpr char kCaSetting[] = "QUENDRIX_TLS_CA";

// Set by the first open of a network port, before anything else here runs.
const NetLibrary* net = nullptr;

// One event loop for every connection of the process; never freed, since the
// ports that use it live until the end.
gensio_os_funcs* Os() {
  static gensio_os_funcs* const os = [] {
    gensio_os_funcs* made = nullptr;
    return net->gensio_default_os_hnd(0, &made) == 0 ? made : nullptr;
  }();
  return os;
}

struct Pending {
  bool done = false;
  int err = 0;
};

void OpenDone(gensio*, int err, void* data) {
  Pending* pending = static_cast<Pending*>(data);
  pending->done = true;
  pending->err = err;
}

void CloseDone(gensio*, void* data) {
  static_cast<Pending*>(data)->done = true;
}

struct Answer {
  bool done = false;
  int err = 0;
  unsigned int value = 0;
};

void Answered(sergensio*, int err, unsigned int value, void* data) {
  Answer* answer = static_cast<Answer*>(data);
  answer->done = true;
  answer->err = err;
  answer->value = value;
}

// For the cause lines, which count in seconds.
int WholeSeconds(Duration duration) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// Runs the loop once, for at most the time left.
// The port of one of a connection's addresses ("ipv4,127.0.0.1,40000"), as
// the lowest layer that knows it tells it; 0 when none does.
int AddressPort(gensio* io, unsigned int which) {
  char text[256];
  gensiods length = sizeof text;
  if (net->gensio_control(io, GENSIO_CONTROL_DEPTH_FIRST, GENSIO_CONTROL_GET, which, text,
                          &length) != 0)
    return 0;
  text[std::min<gensiods>(length, sizeof text - 1)] = '\0';
  const char* comma = std::strrchr(text, ',');
  return comma != nullptr ? std::atoi(comma + 1) : 0;
}

// The port of a socket's own (getsockname) or peer's (getpeername) address;
// 0 for a descriptor that is no such socket.
int SocketPort(int fd, int (*name)(int, struct sockaddr*, socklen_t*)) {
  struct sockaddr_storage address = {};
  socklen_t length = sizeof address;
  if (name(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0)
    return 0;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const struct sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const struct sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

void ServiceUntil(const Deadline& until) {
  const Duration left = until.Remaining();
  const std::chrono::seconds seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  gensio_time wait = {static_cast<int64_t>(seconds.count()),
                      static_cast<int32_t>((left - seconds).count())};
  Os()->service(Os(), &wait);
}

template <typename Done>
bool RunUntil(const Deadline& until, Done done) {
  while (!done()) {
    if (until.Passed())
      return false;
    ServiceUntil(until);
  }
  return true;
}

void Shut(gensio* io) {
  Pending closed;
  if (net->gensio_close(io, CloseDone, &closed) == 0)
    RunUntil(Deadline(kCloseLimit), [&] { return closed.done; });
  net->gensio_free(io);
}

void CauseV(int port, const char* format, va_list args) {
  ReportPortDevice(static_cast<int16_t>(port));
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  ConsoleReportError("quendrix: %s", text);
}

void Cause(int port, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Cause(int port, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CauseV(port, format, args);
  va_end(args);
}

// Whether the certificate the server showed is made out to host: the
// library checks who signed it, not whom it names.
bool CertificateNames(gensio* io, const char* host) {
  static char pem[65536];
  gensiods length = sizeof pem - 1;
  if (net->gensio_control(io, 0, GENSIO_CONTROL_GET, GENSIO_CONTROL_CERT, pem, &length) != 0)
    return false;
  BIO* text =
      net->BIO_new_mem_buf(pem, static_cast<int>(std::min<gensiods>(length, sizeof pem - 1)));
  X509* cert = text != nullptr ? net->PEM_read_bio_X509(text, nullptr, nullptr, nullptr) : nullptr;
  net->BIO_free(text);
  if (cert == nullptr)
    return false;
  unsigned char binary[sizeof(struct in6_addr)];
  const bool numeric =
      inet_pton(AF_INET, host, binary) == 1 || inet_pton(AF_INET6, host, binary) == 1;
  // A name only in the subject, or a wildcard inside a label, is no name the
  // certificate is made out to, as current practice has it.
  const unsigned int strict =
      X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
  const int named = numeric ? net->X509_check_ip_asc(cert, host, strict)
                            : net->X509_check_host(cert, host, std::strlen(host), strict, nullptr);
  net->X509_free(cert);
  return named == 1;
}

// The letter of a parity in the words of a line's settings (8N1).
char ParityLetter(unsigned int parity) {
  switch (parity) {
    case SERGENSIO_PARITY_NONE:
      return 'N';
    case SERGENSIO_PARITY_ODD:
      return 'O';
    case SERGENSIO_PARITY_EVEN:
      return 'E';
    case SERGENSIO_PARITY_MARK:
      return 'M';
    case SERGENSIO_PARITY_SPACE:
      return 'S';
    default:
      return '?';
  }
}

// Why the authority's file cannot be used, into why; false when it can: it
// must be readable and hold a certificate in PEM form.
bool CaFileRefused(const char* path, char* why, size_t size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::snprintf(why, size, "%s", std::strerror(errno));
    return true;
  }
  std::string text;
  char chunk[4096];
  size_t got = 0;
  while (text.size() < kMostCaFile && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, got);
  const int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error != 0) {
    std::snprintf(why, size, "%s", std::strerror(error));
    return true;
  }
  BIO* bio = net->BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509* cert = bio != nullptr ? net->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  net->BIO_free(bio);
  if (cert == nullptr) {
    std::snprintf(why, size, "it holds no certificate in PEM form");
    return true;
  }
  net->X509_free(cert);
  return false;
}

// A server's text on one line, as it may be told: line ends and runs of
// spaces become one space, none at either end.
std::string JoinedLines(const char* text, size_t size) {
  std::string joined;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    if (c != ' ' || (!joined.empty() && joined.back() != ' '))
      joined += c;
  }
  while (!joined.empty() && joined.back() == ' ')
    joined.pop_back();
  return joined;
}

// The data among a telnet server's bytes, its commands left out, into text
// up to room bytes; returns its length.
size_t TelnetData(const unsigned char* bytes, size_t size, char* text, size_t room) {
  size_t length = 0;
  bool inSub = false;
  for (size_t i = 0; i < size && length < room; ++i) {
    if (bytes[i] != kTelnetIac) {
      if (!inSub)
        text[length++] = static_cast<char>(bytes[i]);
      continue;
    }
    if (++i == size)
      break;
    if (bytes[i] == kTelnetIac && !inSub)
      text[length++] = static_cast<char>(kTelnetIac);
    else if (bytes[i] == kTelnetSb)
      inSub = true;
    else if (bytes[i] == kTelnetSe)
      inSub = false;
    else if (bytes[i] >= kTelnetWill && bytes[i] <= kTelnetDont)
      ++i;
  }
  return length;
}

// What a connection that sends nothing hears until the server closes it.
struct Heard {
  char text[256] = {};
  size_t end = 0;
  bool closed = false;
};

int HeardEvent(gensio*, void* self, int event, int err, unsigned char* buf, gensiods* len,
               const char* const*) {
  Heard* heard = static_cast<Heard*>(self);
  if (event != GENSIO_EVENT_READ)
    return GE_NOTSUP;
  if (err != 0)
    heard->closed = true;
  else
    heard->end += TelnetData(buf, *len, heard->text + heard->end, sizeof heard->text - heard->end);
  return 0;
}

// A file name the library's option text can carry as it is.
bool FitsOption(const char* text) {
  return std::strpbrk(text, ",()\\") == nullptr;
}

}  // namespace

NetLink::NetLink(int port, const NetAddress& address, int32_t baud, LineAccount* account)
    : port_(port), address_(address), baud_(baud), account_(account) {}

void NetLink::Tell(const char* format, ...) {
  if (quiet_ || toldClosedSaying_)
    return;
  va_list args;
  va_start(args, format);
  CauseV(port_, format, args);
  va_end(args);
}

NetLink::~NetLink() {
  if (io_ != nullptr)
    Shut(io_);
  if (wakeIod_ != nullptr) {
    // The descriptor stays open: it is not the link's.
    Os()->clear_fd_handlers(wakeIod_);
    RunUntil(Deadline(kCloseLimit), [this] { return wakeCleared_; });
    Os()->release_iod(wakeIod_);
  }
}

std::unique_ptr<Link> NetLink::Open(int port, const NetAddress& address, int32_t baud,
                                    LineAccount* account) {
  char why[256];
  if (net == nullptr)
    net = NetLibraryLoad(why, sizeof why);
  if (net == nullptr) {
    Cause(port, "cannot connect to %s: the network libraries cannot be loaded (%s); install %s",
          address.shown, why, "libgensio4 and libssl3");
    return nullptr;
  }
  if (Os() == nullptr) {
    Cause(port, "cannot connect to %s: the network library cannot start", address.shown);
    return nullptr;
  }
  std::unique_ptr<NetLink> link(new NetLink(port, address, baud, account));
  link->opening_ = true;
  if (!link->Connect())
    return nullptr;
  link->SkipBanner();
  link->opening_ = false;
  if (link->toldClosedSaying_)
    return nullptr;
  static bool toldInClear = false;
  if (!NetKindEncrypted(address.kind) && !toldInClear && !NetHostIsLoopback(address.host)) {
    toldInClear = true;
    ConsoleReportError(
        "quendrix: %s is reached across the network unencrypted: the adapter's download password "
        "crosses it in clear; %s%s is the encrypted form",
        address.shown, NetEncryptedScheme(address.kind), address.shown);
  }
  return link;
}

bool NetLink::Connect() {
  if (!Reach())
    return false;
  // The telnet layer sees the server's answers only while reading is on.
  net->gensio_set_read_callback_enable(io_, true);
  rfc2217_ = NetKindTelnet(address_.kind);
  socket_ = FindSocket();
  return !rfc2217_ || SetUpLine(baud_);
}

int NetLink::FindSocket() const {
  // The library tells the connection's addresses, not its descriptor: it is
  // the TCP socket of this process with the same two ports.
  const int local = AddressPort(io_, GENSIO_CONTROL_LADDR);
  const int remote = AddressPort(io_, GENSIO_CONTROL_RADDR);
  if (local <= 0 || remote <= 0)
    return -1;
  for (int fd = 0; fd < kMostDescriptors; ++fd) {
    if (SocketPort(fd, getsockname) == local && SocketPort(fd, getpeername) == remote)
      return fd;
  }
  return -1;
}

uint64_t NetLink::RawReceived() const {
  struct tcp_info info = {};
  socklen_t length = sizeof info;
  if (socket_ < 0 || getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
    return 0;
  return info.tcpi_bytes_received;
}

void NetLink::Spent(Duration time) {
  ownTime_ = std::min(ownTime_ + time, kMostOwnTime);
}

bool NetLink::Reach() {
  struct addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  const int resolved = getaddrinfo(address_.host, address_.port, &hints, &found);
  if (resolved != 0) {
    Tell("cannot connect to %s: %s cannot be found (%s)", address_.shown, address_.host,
         gai_strerror(resolved));
    return false;
  }
  freeaddrinfo(found);

  char text[PATH_MAX + 600];
  const char* ca = PortTrustedAuthorities();
  if (!NetKindEncrypted(address_.kind)) {
    std::snprintf(text, sizeof text, "tcp,%s,%s", address_.host, address_.port);
  } else if (ca != nullptr && ca[0] != '\0') {
    char shown[PATH_MAX];
    InertText(ca, shown, sizeof shown);
    if (!FitsOption(ca)) {
      Tell("cannot use %s=%s: the file name must not hold , ( ) or \\", kCaSetting, shown);
      return false;
    }
    char why[256];
    if (CaFileRefused(ca, why, sizeof why)) {
      Tell("cannot use %s=%s: %s", kCaSetting, shown, why);
      return false;
    }
    std::snprintf(text, sizeof text, "ssl(CA=%s),tcp,%s,%s", ca, address_.host, address_.port);
  } else {
    std::snprintf(text, sizeof text, "ssl,tcp,%s,%s", address_.host, address_.port);
  }
  gensio* carrier = nullptr;
  if (net->str_to_gensio(text, Os(), Event, this, &carrier) != 0) {
    Tell("cannot connect to %s: the address cannot be used", address_.shown);
    return false;
  }
  Pending opened;
  int err = net->gensio_open(carrier, OpenDone, &opened);
  if (err == 0 && !RunUntil(Deadline(stepLimit_), [&] { return opened.done; })) {
    Shut(carrier);
    Tell("cannot connect to %s: no connection within %d s", address_.shown,
         WholeSeconds(stepLimit_));
    return false;
  }
  if (err == 0)
    err = opened.err;
  if (err != 0) {
    net->gensio_free(carrier);
    if (certProblem_[0] != '\0')
      Tell("cannot connect to %s: %s", address_.shown, certProblem_);
    else
      Tell("cannot connect to %s: %s", address_.shown, net->gensio_err_to_str(err));
    return false;
  }
  io_ = carrier;
  if (!NetKindTelnet(address_.kind))
    return true;
  if (!HearsTelnet()) {
    Shut(carrier);
    io_ = nullptr;
    return false;
  }
  gensio* telnet = nullptr;
  if (net->str_to_gensio_child(carrier, "telnet(rfc2217)", Os(), Event, this, &telnet) != 0) {
    Shut(carrier);
    io_ = nullptr;
    Tell("cannot connect to %s: telnet cannot be started", address_.shown);
    return false;
  }
  io_ = telnet;
  // Text that comes with the negotiation (a refusal before a close) is
  // taken as it comes.
  net->gensio_set_read_callback_enable(io_, true);
  Pending negotiated;
  err = net->gensio_open_nochild(io_, OpenDone, &negotiated);
  if (err == 0 && !RunUntil(Deadline(stepLimit_), [&] { return negotiated.done; })) {
    Tell(
        "%s did not answer the telnet negotiation within %d s; if it is a raw TCP port, name it "
        "%s%s",
        address_.shown, WholeSeconds(stepLimit_), NetRawScheme(address_.kind), address_.shown);
    return false;
  }
  if (err == 0)
    err = negotiated.err;
  if (err != 0) {
    const size_t kept = std::min(saidAmongTelnetEnd_, sizeof said_ - saidEnd_);
    std::memcpy(said_ + saidEnd_, saidAmongTelnet_, kept);
    saidEnd_ += kept;
    // Text that came after the first command went to the telnet layer, which
    // drops it at the close; a server that refuses a client (a port already
    // held) says it again to a connection that only listens.
    if (opening_ && saidEnd_ == 0 && err == GE_REMCLOSE)
      HearAgain(text);
    if (opening_ && ClosedSaying(err))
      return false;
    Tell("cannot connect to %s: %s", address_.shown, net->gensio_err_to_str(err));
    return false;
  }
  return true;
}

bool NetLink::HearsTelnet() {
  hearing_ = true;
  telnetHeard_ = false;
  net->gensio_set_read_callback_enable(io_, true);
  // Text may come first (a banner): the server's first command is waited
  // for all the same.
  RunUntil(Deadline(stepLimit_),
           [this] { return telnetHeard_ || lostError_ != 0 || receivedEnd_ == sizeof received_; });
  hearing_ = false;
  net->gensio_set_read_callback_enable(io_, false);
  if (telnetHeard_)
    return true;
  if (lostError_ != 0)
    Tell("cannot connect to %s: %s", address_.shown, net->gensio_err_to_str(lostError_));
  else if (receivedEnd_ == 0)
    Tell(
        "%s did not answer the telnet negotiation within %d s, and nothing was sent to its line; "
        "if it is a raw TCP port, name it %s%s",
        address_.shown, WholeSeconds(stepLimit_), NetRawScheme(address_.kind), address_.shown);
  else if (receivedEnd_ == sizeof received_)
    Tell(
        "%s sent more text than a banner holds (%zu bytes) without a telnet command, and nothing "
        "was sent to its line; if it is a raw TCP port, name it %s%s",
        address_.shown, sizeof received_, NetRawScheme(address_.kind), address_.shown);
  else
    Tell(
        "%s sent text but no telnet within %d s, and nothing was sent to its line; if it is a raw "
        "TCP port, name it %s%s",
        address_.shown, WholeSeconds(stepLimit_), NetRawScheme(address_.kind), address_.shown);
  return false;
}

bool NetLink::SetUpLine(int32_t baud) {
  Answer speed, size, parity, stop;
  const auto ask = [&] {
    speed = size = parity = stop = Answer{};
    sergensio* serial = net->gensio_to_sergensio(io_);
    int err = serial == nullptr ? GE_NOTSUP : net->sergensio_baud(serial, baud, Answered, &speed);
    if (err == 0)
      err = net->sergensio_datasize(serial, 8, Answered, &size);
    if (err == 0)
      err = net->sergensio_parity(serial, SERGENSIO_PARITY_NONE, Answered, &parity);
    if (err == 0)
      err = net->sergensio_stopbits(serial, 1, Answered, &stop);
    // The control settings need no answer: a server in front of a device
    // without modem lines never gives one.
    if (err == 0)
      err = net->sergensio_flowcontrol(serial, SERGENSIO_FLOWCONTROL_RTS_CTS, nullptr, nullptr);
    if (err == 0)
      err = net->sergensio_dtr(serial, SERGENSIO_DTR_ON, nullptr, nullptr);
    if (err == 0)
      err = net->sergensio_rts(serial, SERGENSIO_RTS_ON, nullptr, nullptr);
    return err;
  };
  int err = ask();
  if (err == GE_NOTSUP) {
    // A server that offers the option before it answers the client's offer
    // (pyserial's) leaves the telnet layer undecided for a moment: let the
    // negotiation settle, and ask once more.
    RunUntil(Deadline(kNegotiationSettle), [&] { return lostError_ != 0; });
    if (lostError_ == 0)
      err = ask();
  }
  if (err == GE_NOTSUP) {
    Tell(
        "%s refuses RFC 2217 (COM-PORT-OPTION), so its line cannot be set to %ld 8N1 with "
        "RTS/CTS; for a raw TCP port whose line the server sets, name it %s%s",
        address_.shown, static_cast<long>(baud), NetRawScheme(address_.kind), address_.shown);
    return false;
  }
  const bool answered = RunUntil(Deadline(stepLimit_), [&] {
    return lostError_ != 0 || (speed.done && size.done && parity.done && stop.done);
  });
  if (err != 0 || lostError_ != 0) {
    Tell("cannot set up %s: %s", address_.shown,
         net->gensio_err_to_str(err != 0 ? err : lostError_));
    return false;
  }
  if (!answered) {
    Tell("%s does not confirm the line settings %ld 8N1 (RFC 2217) within %d s", address_.shown,
         static_cast<long>(baud), WholeSeconds(stepLimit_));
    return false;
  }
  if (speed.value != static_cast<unsigned int>(baud) || size.value != 8 ||
      parity.value != SERGENSIO_PARITY_NONE || stop.value != 1) {
    Tell("%s keeps its line at %u %u%c%u; it must take %ld 8N1", address_.shown, speed.value,
         size.value, ParityLetter(parity.value), stop.value, static_cast<long>(baud));
    return false;
  }
  return true;
}

int NetLink::Event(gensio* io, void* self, int event, int err, unsigned char* buf, gensiods* len,
                   const char* const* auxdata) {
  NetLink* link = static_cast<NetLink*>(self);
  if (event == GENSIO_EVENT_POSTCERT_VERIFY && err != 0) {
    std::snprintf(
        link->certProblem_, sizeof link->certProblem_,
        "its certificate is not trusted (%s); name the authority that signed it in %s",
        auxdata != nullptr && auxdata[0] != nullptr ? auxdata[0] : net->gensio_err_to_str(err),
        kCaSetting);
    return GE_NOTSUP;
  }
  if (event == GENSIO_EVENT_POSTCERT_VERIFY && !CertificateNames(io, link->address_.host)) {
    std::snprintf(link->certProblem_, sizeof link->certProblem_,
                  "its certificate is not made out to %s; name the server as its certificate does",
                  link->address_.host);
    return GE_CERTINVALID;
  }
  return link->OnEvent(event, err, buf, len);
}

int NetLink::OnEvent(int event, int err, unsigned char* buf, gensiods* len) {
  switch (event) {
    case GENSIO_EVENT_READ: {
      if (err != 0) {
        if (opening_ && ClosedSaying(err))
          return 0;
        if (hearing_)
          lostError_ = err;
        else
          Lost(err);
        return 0;
      }
      if (hearing_) {
        const void* iac = std::memchr(buf, kTelnetIac, *len);
        if (iac != nullptr) {
          // From the server's first command on, the bytes stay for the telnet
          // layer; what came before is data, a banner.
          telnetHeard_ = true;
          const unsigned char* rest = static_cast<const unsigned char*>(iac);
          // The rest stays for the telnet layer, which tells none of its
          // data when the server closes during the negotiation: its text is
          // kept for that cause.
          saidAmongTelnetEnd_ = TelnetData(rest, static_cast<size_t>(buf + *len - rest),
                                           saidAmongTelnet_, sizeof saidAmongTelnet_);
          *len = static_cast<gensiods>(rest - buf);
          net->gensio_set_read_callback_enable(io_, false);
        }
      }
      if (receivedNext_ > 0) {
        std::memmove(received_, received_ + receivedNext_, receivedEnd_ - receivedNext_);
        receivedEnd_ -= receivedNext_;
        receivedNext_ = 0;
      }
      const size_t taken = std::min<size_t>(*len, sizeof received_ - receivedEnd_);
      std::memcpy(received_ + receivedEnd_, buf, taken);
      receivedEnd_ += taken;
      dataReceived_ += taken;
      if (opening_) {
        const size_t kept = std::min(taken, sizeof said_ - saidEnd_);
        std::memcpy(said_ + saidEnd_, buf, kept);
        saidEnd_ += kept;
      }
      *len = taken;
      if (receivedEnd_ == sizeof received_)
        net->gensio_set_read_callback_enable(io_, false);
      return 0;
    }
    case GENSIO_EVENT_WRITE_READY:
      writable_ = true;
      net->gensio_set_write_callback_enable(io_, false);
      return 0;
    case GENSIO_EVENT_SER_MODEMSTATE:
      ModemState(*reinterpret_cast<unsigned int*>(buf));
      return 0;
    default:
      return GE_NOTSUP;
  }
}

// A server that cannot see the far end's modem lines (ser2net or pyserial's
// server in front of a pseudo-terminal) reports them all low and none
// changed; a cable to an adapter shows DSR or CD up, or a change. Until a
// report shows lines, CTS is not followed; from then on, CTS low holds every
// write, as a device's CTS does.
void NetLink::ModemState(unsigned int state) {
  constexpr unsigned int kChanges =
      SERGENSIO_MODEMSTATE_CTS_CHANGED | SERGENSIO_MODEMSTATE_DSR_CHANGED |
      SERGENSIO_MODEMSTATE_RI_CHANGED | SERGENSIO_MODEMSTATE_CD_CHANGED;
  constexpr unsigned int kUp =
      SERGENSIO_MODEMSTATE_CTS | SERGENSIO_MODEMSTATE_DSR | SERGENSIO_MODEMSTATE_CD;
  if (!modemLinesSeen_ && (state & (kChanges | kUp)) == 0) {
    if (!toldNoModemLines_)
      TraceRecord(
          "terminal server %s reports every modem line low and none changed: it sees no modem "
          "lines, and its CTS is not followed until one changes",
          address_.shown);
    toldNoModemLines_ = true;
    FollowCts(true);
    return;
  }
  modemLinesSeen_ = true;
  FollowCts((state & SERGENSIO_MODEMSTATE_CTS) != 0);
}

void NetLink::FollowCts(bool up) {
  if (up != ctsLow_)
    return;
  ctsLow_ = !up;
  const MonotonicTime now = MonotonicClock::now();
  if (up)
    account_->Release(now);
  else
    account_->Hold(now);
  TraceRecord(up ? "terminal server %s: CTS up, the line goes on"
                 : "terminal server %s: CTS low, nothing leaves for the line until it rises",
              address_.shown);
}

bool NetLink::SendUnsent() {
  if (ctsLow_ || unsentEnd_ == 0)
    return true;
  gensiods count = 0;
  const int err = net->gensio_write(io_, &count, unsent_, unsentEnd_, nullptr);
  if (err != 0) {
    Lost(err);
    return false;
  }
  std::memmove(unsent_, unsent_ + count, unsentEnd_ - count);
  unsentEnd_ -= count;
  // The rest goes once the connection takes more.
  if (unsentEnd_ > 0)
    net->gensio_set_write_callback_enable(io_, true);
  return true;
}

void NetLink::SkipBanner() {
  char banner[256];
  size_t kept = 0;
  long more = 0;
  const Deadline limit(kBannerLimit);
  while (!limit.Passed()) {
    const int ready = Poll(POLLIN, Deadline(kBannerQuiet).EarlierOf(limit));
    if (ready <= 0 || !(ready & POLLIN))
      break;
    uint8_t chunk[256];
    const int taken = Receive(chunk, sizeof chunk);
    if (taken <= 0)
      break;
    for (int i = 0; i < taken; ++i) {
      if (kept < sizeof banner - 1)
        banner[kept++] = static_cast<char>(chunk[i]);
      else
        ++more;
    }
  }
  if (kept == 0)
    return;
  char note[96] = ", dropped before the first look at the adapter";
  if (more > 0)
    std::snprintf(note, sizeof note, " and %ld more, dropped before the first look at the adapter",
                  more);
  TraceCharacters("terminal server", banner, kept, note);
  // Its text, its lines joined, as the server's and not the adapter's.
  const std::string text = JoinedLines(banner, kept);
  static bool told = false;
  if (text.empty() || told || toldClosedSaying_)
    return;
  told = true;
  char shown[sizeof banner];
  ConsoleReportError("quendrix: the terminal server said: %s",
                     InertText(text.c_str(), shown, sizeof shown));
}

void NetLink::HearAgain(const char* carrier) {
  Heard heard;
  gensio* io = nullptr;
  if (net->str_to_gensio(carrier, Os(), HeardEvent, &heard, &io) != 0)
    return;
  const Deadline limit(kHearAgainLimit);
  Pending opened;
  if (net->gensio_open(io, OpenDone, &opened) == 0 &&
      RunUntil(limit, [&] { return opened.done; }) && opened.err == 0) {
    net->gensio_set_read_callback_enable(io, true);
    RunUntil(limit, [&] { return heard.closed; });
  }
  Shut(io);
  if (!heard.closed)
    return;
  const size_t kept = std::min(heard.end, sizeof said_ - saidEnd_);
  std::memcpy(said_ + saidEnd_, heard.text, kept);
  saidEnd_ += kept;
}

bool NetLink::ClosedSaying(int err) {
  const std::string text = JoinedLines(said_, saidEnd_);
  if (text.empty())
    return false;
  lostError_ = err;
  char shown[sizeof said_];
  Tell("the terminal server %s closed the connection at once, saying: %s", address_.shown,
       InertText(text.c_str(), shown, sizeof shown));
  toldClosedSaying_ = true;
  return true;
}

void NetLink::Lost(int err) {
  if (lostError_ != 0)
    return;
  lostError_ = err;
  if (err == GE_REMCLOSE && !transferBegan_) {
    // What closes a connection before the transfer is mostly the server's
    // idle timeout, which the adapter's silent first look outlasts.
    ReportPortDevice(static_cast<int16_t>(port_));
    ConsoleReportError(
        "quendrix: the terminal server %s closed the connection during the dialogue; a server "
        "whose idle timeout is shorter than the adapter's first look (up to %d s without a "
        "byte) does that: raise its idle timeout (ser2net's timeout:) or turn it off",
        address_.shown, WholeSeconds(kFirstLookSilence));
    return;
  }
  ConsoleReportError("quendrix: the connection to %s was lost (%s)", address_.shown,
                     net->gensio_err_to_str(err));
}

int NetLink::Receive(uint8_t* buffer, size_t size) {
  if (receivedNext_ == receivedEnd_) {
    if (!Revive())
      return -1;
    ServiceUntil(Deadline(Duration::zero()));
  }
  const size_t count = std::min(size, receivedEnd_ - receivedNext_);
  if (count == 0)
    return lostError_ != 0 ? -1 : 0;
  const bool wasFull = receivedEnd_ == sizeof received_;
  std::memcpy(buffer, received_ + receivedNext_, count);
  receivedNext_ += count;
  if (wasFull)
    net->gensio_set_read_callback_enable(io_, true);
  return static_cast<int>(count);
}

int NetLink::Send(const uint8_t* data, size_t size) {
  if (!Revive() || !SendUnsent())
    return -1;
  if (ctsLow_ || unsentEnd_ > 0) {
    // Kept, in order, as a tty driver keeps what CTS holds back.
    const size_t taken = std::min(size, sizeof unsent_ - unsentEnd_);
    std::memcpy(unsent_ + unsentEnd_, data, taken);
    unsentEnd_ += taken;
    return static_cast<int>(taken);
  }
  gensiods count = 0;
  const int err = net->gensio_write(io_, &count, data, size, nullptr);
  if (err != 0) {
    Lost(err);
    return -1;
  }
  return static_cast<int>(count);
}

int NetLink::Poll(short events, const Deadline& until) {
  return PollFor(events, until, nullptr);
}

int NetLink::Poll(short events, const Deadline& until, WaitWake& wake) {
  wake.looked = wake.readable = wake.gone = false;
  if (wake.fd < 0 || !WatchWake(wake.fd))
    return Poll(events, until);
  woken_ = false;
  Os()->set_read_handler(wakeIod_, true);
  const int ready = PollFor(events, until, &woken_);
  Os()->set_read_handler(wakeIod_, false);
  wake.looked = true;
  if (woken_) {
    // The loop cannot tell input from a hang-up; one look can.
    pollfd look = {wake.fd, POLLIN, 0};
    const bool answered = poll(&look, 1, 0) > 0;
    wake.readable = answered && (look.revents & POLLIN) != 0;
    wake.gone = answered && !wake.readable;
  }
  return ready;
}

int NetLink::PollFor(short events, const Deadline& until, const bool* woken) {
  if (!Revive())
    return POLLHUP;
  writable_ = false;
  if (events & POLLOUT)
    net->gensio_set_write_callback_enable(io_, true);
  for (;;) {
    if (lostError_ != 0 || !SendUnsent())
      return POLLHUP;
    const bool room = unsentEnd_ < sizeof unsent_;
    const int ready = ((events & POLLIN) && receivedNext_ < receivedEnd_ ? POLLIN : 0) |
                      ((events & POLLOUT) && writable_ && room ? POLLOUT : 0);
    if (ready != 0 || until.Passed() || (woken != nullptr && *woken))
      return ready;
    // A wait in which the server sent only traffic of its own is no silence
    // of the adapter's.
    const MonotonicTime began = MonotonicClock::now();
    const uint64_t raw = RawReceived();
    const uint64_t data = dataReceived_;
    ServiceUntil(until);
    if (dataReceived_ == data && RawReceived() > raw)
      Spent(MonotonicClock::now() - began);
  }
}

bool NetLink::WatchWake(int fd) {
  if (wakeIod_ != nullptr)
    return wakeFd_ == fd;
  gensio_iod* iod = nullptr;
  if (Os()->add_iod(Os(), GENSIO_IOD_SOCKET, fd, &iod) != 0)
    return false;
  if (Os()->set_fd_handlers(iod, this, WakeReadable, nullptr, nullptr, WakeCleared) != 0) {
    Os()->release_iod(iod);
    return false;
  }
  wakeIod_ = iod;
  wakeFd_ = fd;
  return true;
}

void NetLink::WakeReadable(gensio_iod* iod, void* self) {
  static_cast<NetLink*>(self)->woken_ = true;
  Os()->set_read_handler(iod, false);
}

void NetLink::WakeCleared(gensio_iod*, void* self) {
  static_cast<NetLink*>(self)->wakeCleared_ = true;
}

ssize_t NetLink::Take(uint8_t* buffer, size_t size) {
  const int taken = Receive(buffer, size);
  if (taken > 0)
    return taken;
  errno = taken == 0 ? EAGAIN : EIO;
  return -1;
}

ssize_t NetLink::Put(const uint8_t* data, size_t size) {
  const int sent = Send(data, size);
  if (sent > 0)
    return sent;
  errno = sent == 0 ? EAGAIN : EPIPE;
  return -1;
}

int16_t NetLink::DiscardReceived() {
  if (lostError_ != 0) {
    receivedNext_ = receivedEnd_ = 0;
    return SERIAL_OK;
  }
  // What has reached this end, the library's part of it included.
  ServiceUntil(Deadline(Duration::zero()));
  const bool wasFull = receivedEnd_ == sizeof received_;
  receivedNext_ = receivedEnd_ = 0;
  if (wasFull)
    net->gensio_set_read_callback_enable(io_, true);
  return SERIAL_OK;
}

void NetLink::DiscardUnsent() {
  unsentEnd_ = 0;
  sergensio* serial = rfc2217_ && lostError_ == 0 ? net->gensio_to_sergensio(io_) : nullptr;
  if (serial != nullptr)
    net->sergensio_flush(serial, SERGENSIO_FLUSH_XMIT_BUFFER);
}

int16_t NetLink::SetModemLines(int bits, bool on) {
  if (lostError_ != 0)
    return SERIAL_DEVICE_ERROR;
  sergensio* serial = rfc2217_ ? net->gensio_to_sergensio(io_) : nullptr;
  if (serial == nullptr)
    return SERIAL_OK;
  if (bits & TIOCM_DTR)
    net->sergensio_dtr(serial, on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr, nullptr);
  if (bits & TIOCM_RTS)
    net->sergensio_rts(serial, on ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr, nullptr);
  return SERIAL_OK;
}

int16_t NetLink::UseRtsCts(bool on) {
  if (lostError_ != 0)
    return SERIAL_DEVICE_ERROR;
  sergensio* serial = rfc2217_ ? net->gensio_to_sergensio(io_) : nullptr;
  if (serial != nullptr)
    net->sergensio_flowcontrol(
        serial, on ? SERGENSIO_FLOWCONTROL_RTS_CTS : SERGENSIO_FLOWCONTROL_NONE, nullptr, nullptr);
  return SERIAL_OK;
}

void NetLink::TransferRunning(bool running) {
  // Only a connection that carried the whole transfer may be made again.
  mayReconnect_ = !running && lostError_ == 0;
  transferBegan_ = transferBegan_ || running;
}

// After the transfer the adapter restarts: a connection lost meanwhile is
// made again, an attempt a second, for as long as the program waits.
bool NetLink::Revive() {
  if (lostError_ == 0)
    return true;
  if (!mayReconnect_ || MonotonicClock::now() < nextAttempt_)
    return false;
  nextAttempt_ = MonotonicClock::now() + kReconnectEvery;
  if (!toldReconnecting_)
    ConsoleReportError(
        "quendrix: the transfer was over when the connection to %s was lost; "
        "connecting again to wait for the adapter's restart",
        address_.shown);
  toldReconnecting_ = true;
  if (io_ != nullptr) {
    net->gensio_set_read_callback_enable(io_, false);
    Shut(io_);
    io_ = nullptr;
  }
  socket_ = -1;
  lostError_ = 0;
  // The new connection's server tells its modem lines afresh.
  unsentEnd_ = 0;
  modemLinesSeen_ = false;
  certProblem_[0] = '\0';
  receivedNext_ = receivedEnd_ = 0;
  quiet_ = true;
  stepLimit_ = kReconnectLimit;
  const MonotonicTime began = MonotonicClock::now();
  const bool connected = Connect();
  Spent(MonotonicClock::now() - began);
  quiet_ = false;
  stepLimit_ = kConnectLimit;
  if (connected) {
    ConsoleReportError("quendrix: connected to %s again", address_.shown);
    SkipBanner();
    return true;
  }
  if (io_ != nullptr) {
    Shut(io_);
    io_ = nullptr;
  }
  lostError_ = GE_NOTREADY;
  return false;
}
