// The network provider through its socket, as the workstation's client
// libraries will use it: this test process is the calling workstation program.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/error.h"
#include "platform/nwcalls_proto.h"
#include "platform/provider_client.h"
#include "server/engine/engine_state.h"
#include "server/provider/network_provider.h"
#include "server/provider/provider_socket.h"
#include "tests/support/sanitizer.h"

namespace fs = std::filesystem;
using namespace nimbrel::sim;
using namespace nimbrel::nwproto;

namespace {

// Builds an account as the object database stores it: a salt derived from the name and a hash of
// salt and password. Tests log in with the plain password, so a successful connect also shows that
// the hash was matched.
DbObject User(const std::string& name, const std::string& password) {
    DbObject u;
    u.name = name;
    u.type = kObjectUser;
    u.passwordSalt = "salt-" + name;
    u.passwordHash = HashPassword(u.passwordSalt, password);
    return u;
}

// Describes one server with the same four accounts on each. The Microsoft name is left empty when
// the protocol bit is missing, so GAMMA has none, while the NetWare name is taken as given. The
// literal for mañana is split after \xF1 because a hex escape takes in all hex digits that follow,
// and the next letter, a, is one.
ServerSpec Spec(const std::string& name, const std::string& netWareName, std::uint16_t protocols,
                const std::string& domain) {
    ServerSpec s;
    s.name = name;
    s.microsoftName = protocols & kProtocolBitMicrosoft ? name : "";
    s.netWareName = netWareName;
    s.protocols = protocols;
    s.domain = domain;
    // Names and passwords as the programs store them: code-page bytes
    // (JOSÉ / mañana in CP1252, TANAKA太郎 in CP932).
    s.objects = {User("SUPERVISOR", "secret"), User("GUEST", ""), User("JOS\xC9", "ma\xF1""ana"),
                 User("TANAKA\x91\xBE\x98\x59", "secret")};
    return s;
}

// A workstation program's end of the provider socket.
class Client {
public:
    // SOCK_SEQPACKET keeps message boundaries, so one send is one request and one recv is one
    // reply, with no length prefix. The address starts zeroed and the copy stops one byte short,
    // which keeps the path terminated.
    explicit Client(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        ::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    }
    ~Client() { ::close(fd_); }

    // Sends one request and blocks until its reply comes, so requests on one Client never overlap.
    // The buffer is cut to the received length; a closed connection or a failed recv gives an
    // empty reply.
    nimbrel::Bytes Call(const Writer& request) {
        EXPECT_GT(::send(fd_, request.Data().data(), request.Data().size(), 0), 0);
        nimbrel::Bytes reply(kMaxPacket);
        ssize_t n = ::recv(fd_, reply.data(), reply.size(), 0);
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return reply;
    }
    // Replies begin with a 32-bit answer code. Fields after it are ignored here, so tests that
    // need them use Call and a Reader.
    std::uint32_t Answer(const Writer& request) {
        auto reply = Call(request);
        return Reader(reply).U32();
    }
    // getpid is read at the time of the call, so after a fork the child names itself and not the
    // test process.
    std::uint32_t Connect(const std::string& remote, const std::string& user, const std::string& password) {
        return Answer(Request(kAddConnection, ::getpid()).Text(remote).Text(user).Text(password));
    }
    std::uint32_t Cancel(const std::string& remote, bool force) {
        return Answer(Request(kCancelConnection, ::getpid()).Text(remote).U32(force ? 1 : 0));
    }
    // The text is read whatever the answer is; callers that expect a failure compare it with an
    // empty string.
    std::pair<std::uint32_t, std::string> Text(Operation op, const std::string& arg) {
        auto reply = Call(Request(op, ::getpid()).Text(arg));
        Reader r(reply);
        std::uint32_t a = r.U32();
        return {a, r.Text()};
    }
    // Lists the children of `parent`, or the networks at the top when there is none. The last
    // number before the optional entry says whether an entry follows: 1 with a parent, 0 without.
    std::pair<std::uint32_t, std::vector<Resource>> Enumerate(std::uint32_t scope, const std::optional<Resource>& parent) {
        Writer w = Request(kEnumResources, ::getpid());
        w.U32(scope).U32(kTypeDisk).U32(parent ? kUsageContainer : kUsageConnectable).U32(parent ? 1 : 0);
        if (parent) w.Entry(*parent);
        auto reply = Call(w);
        Reader r(reply);
        std::uint32_t answer = r.U32();
        // The reply gives the number of entries first, so the vector is sized from it and then
        // filled in wire order.
        std::vector<Resource> entries(r.U32());
        for (auto& e : entries) e = r.Entry();
        // Bytes left over would mean that the two sides disagree about the layout of an entry.
        EXPECT_TRUE(r.AtEnd());
        return {answer, entries};
    }
    // The default connection is asked for without a name, so a null server leaves that field out
    // of the request altogether.
    std::pair<std::uint32_t, std::uint32_t> Handle(Operation op, const std::string* server = nullptr) {
        Writer w = Request(op, ::getpid());
        if (server) w.Text(*server);
        auto reply = Call(w);
        Reader r(reply);
        std::uint32_t a = r.U32();
        return {a, r.U32()};
    }

private:
    int fd_ = -1;
};

// Three servers cover the combinations: ALPHA speaks both protocols under two names, BETA only
// Microsoft, GAMMA only NetWare. Construction opens no socket; a test calls Start when its faults
// and options are ready.
class ProviderTest : public ::testing::Test {
protected:
    ProviderTest()
        : alpha_(Spec("ALPHA", "ALPHA_NW", kProtocolBitMicrosoft | kProtocolBitNetWare, "ENGINEERING"), clock_),
          beta_(Spec("BETA", "", kProtocolBitMicrosoft, "SALES"), clock_),
          gamma_(Spec("GAMMA", "GAMMA", kProtocolBitNetWare, ""), clock_) {
        char pattern[] = "/tmp/nimbrel-provider-test-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        // Just this one share tree exists on disk. Tests that need open files or a working folder
        // place them here.
        fs::create_directories(dir_ / "shares" / "ALPHA" / "SYS" / "PUBLIC");
    }
    // The socket goes first because it was given a reference to the provider, and the provider
    // goes before usage_, whose address it was given. The folder is removed last, once the socket
    // in it is gone.
    ~ProviderTest() override {
        socket_.reset();
        provider_.reset();
        fs::remove_all(dir_);
    }

    // Builds the chain from the provider to a connected client. The default user, shares root and
    // drive table are set here, so values a test passes for those three are overwritten; the other
    // options pass through.
    void Start(ProviderOptions options = {}, ProviderSocketLimits limits = {}) {
        options.defaultUser = "ADMIN";
        options.sharesRoot = (dir_ / "shares").string();
        options.drives = {{"F:", "\\\\ALPHA\\SYS"}};
        provider_ = std::make_unique<NetworkProvider>(std::vector<ServerEngine*>{&alpha_, &beta_, &gamma_}, options);
        usage_ = std::make_unique<ProcShareUsage>(dir_ / "shares");
        provider_->SetShareUsage(usage_.get());
        socket_ = std::make_unique<ProviderSocket>(*provider_, (dir_ / "provider.sock").string(), limits);
        socket_->Start();
        // The client comes last because connecting needs a socket that is already listening.
        client_ = std::make_unique<Client>(socket_->Path());
    }

    // Declared before the engines, since members are initialised in this order and each engine
    // takes the clock in its constructor.
    ManualClock clock_;
    ServerEngine alpha_, beta_, gamma_;
    fs::path dir_;
    std::unique_ptr<NetworkProvider> provider_;
    std::unique_ptr<ProcShareUsage> usage_;
    std::unique_ptr<ProviderSocket> socket_;
    std::unique_ptr<Client> client_;
};

}  // namespace

// The rows run in order against the same servers and build on each other. The IPC$ row opens
// ALPHA's session, the two SYS rows join it, and the last row conflicts because that session
// belongs to SUPERVISOR and not GUEST.
TEST_F(ProviderTest, ConnectAnswers) {
    Start();
    // BETA stays a configured server but cannot be reached, which gives kNoNetwork; NOSUCH, which
    // no server is called, gives kBadNetPath.
    beta_.SetFaults(Faults{.vanished = true});
    struct Case {
        const char* remote;
        const char* user;
        // A std::string, because the GAMMA row sends a password of one zero character, which a C
        // string could not tell from an empty one.
        std::string password;
        std::uint32_t answer;
    } cases[] = {
        {"\\\\ALPHA\\SYS", "SUPERVISOR", "wrong", kInvalidPassword},
        {"\\\\ALPHA\\SYS", "NOBODY", "secret", kAccessDenied},
        {"\\\\NOSUCH\\SYS", "SUPERVISOR", "secret", kBadNetPath},
        {"\\\\ALPHA_NW\\SYS", "SUPERVISOR", "wrong", kInvalidPassword},
        {"\\\\ALPHA\\DATA", "SUPERVISOR", "secret", kBadNetName},
        {"ALPHA", "SUPERVISOR", "secret", kBadNetName},
        {"\\\\ALPHA", "SUPERVISOR", "secret", kBadNetName},
        {"\\\\BETA\\SYS", "SUPERVISOR", "secret", kNoNetwork},
        {"\\\\GAMMA\\SYS", "GUEST", std::string(1, '\0'), kNoError},  // one zero character: empty
        {"\\\\ALPHA\\IPC$", "supervisor", "secret", kNoError},
        {"\\\\ALPHA\\SYS", "SUPERVISOR", "secret", kNoError},
        {"\\\\alpha\\sys", "SUPERVISOR", "secret", kNoError},  // again: nothing new
        {"\\\\ALPHA\\SYS", "GUEST", "", kSessionCredentialConflict},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_->Connect(c.remote, c.user, c.password), c.answer) << c.remote << " " << c.user;
    // The count also shows that the refused rows left no session behind.
    EXPECT_EQ(alpha_.Sessions().size(), 1u) << "IPC$ and SYS share one session";
    EXPECT_EQ(gamma_.Sessions().size(), 1u);

    // The clock is not advanced, so the server is still down when the next line connects with a
    // correct name and password.
    alpha_.Reboot();
    EXPECT_EQ(client_->Connect("\\\\ALPHA\\SYS", "SUPERVISOR", "secret"), kBadNetPath) << "down while rebooting";
}

// Follows sessions through two protocols, a second thread, a reboot and a second process, using
// both the socket and direct calls to the provider.
TEST_F(ProviderTest, SessionCarriesUserAddressAndTypeAndFollowsTheProcess) {
    Start(ProviderOptions{.workstationAddress = "127.0.0.1"});
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\SYS", "supervisor", "secret"), kNoError);
    ASSERT_EQ(client_->Connect("\\\\ALPHA_NW\\SYS", "SUPERVISOR", "secret"), kNoError);
    auto sessions = alpha_.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (const auto& s : sessions) {
        // The first connect typed the name in lower case; the session carries the spelling of the
        // stored account.
        EXPECT_EQ(s.userName, "SUPERVISOR");
        EXPECT_EQ(s.networkAddress, "127.0.0.1");
    }
    EXPECT_NE(sessions[0].type, sessions[1].type) << "one Microsoft, one NetWare session";

    // The FUSE front resolves the calling thread, from any thread of the process.
    auto mine = provider_->ConnectionFor(::getpid(), "ALPHA");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(alpha_.FindSession(*mine));
    std::optional<std::uint32_t> fromThread;
    // A new thread has a thread id that differs from the process id, so the provider has to find
    // the owning process from it. The join comes before fromThread is read.
    std::thread([&] { fromThread = provider_->ConnectionFor(static_cast<pid_t>(::syscall(SYS_gettid)), "alpha_nw"); })
        .join();
    EXPECT_TRUE(fromThread);
    EXPECT_FALSE(provider_->ConnectionFor(::getpid(), "BETA"));

    // After a reboot the next access finds a fresh session.
    alpha_.Reboot();
    EXPECT_FALSE(provider_->ConnectionFor(::getpid(), "ALPHA")) << "down while rebooting";
    // The simulated clock moves only here. 60000 is enough to bring the server out of its reboot.
    clock_.Advance(60000);
    // No client request is made in between: ConnectionFor itself gets a new session, and the check
    // below shows that it is for the same user as before.
    auto again = provider_->ConnectionFor(::getpid(), "ALPHA");
    ASSERT_TRUE(again);
    EXPECT_EQ(alpha_.FindSession(*again)->userName, "SUPERVISOR");

    // Another process: its connection is its own, refused when it names someone else,
    // and gone once it has ended.
    pid_t child = ::fork();
    // The child opens its own socket and leaves through _exit, which skips the fixture's
    // destructor. A normal exit path could delete the folder that the parent is still using.
    if (child == 0) {
        Client c(socket_->Path());
        // The first request claims the pid after the child's own and must be refused. The second
        // names the child itself with the same credentials and must succeed, so the pid is what
        // made the difference.
        bool ok = c.Answer(Request(kAddConnection, ::getpid() + 1).Text("\\\\BETA\\SYS").Text("SUPERVISOR").Text("secret")) ==
                      kAccessDenied &&
                  c.Connect("\\\\BETA\\SYS", "SUPERVISOR", "secret") == kNoError;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(provider_->ConnectionFor(::getpid(), "BETA")) << "the child's session is not ours";
    // The waitpid above has removed the child from the process table, so its pid no longer stands
    // for a living process when the provider looks.
    provider_->ReapEndedProcesses();
    EXPECT_TRUE(beta_.Sessions().empty());
}

// Walks one connection through the refusals in turn. A refused cancel must change nothing, since
// the later steps depend on the connection still being there.
TEST_F(ProviderTest, CancelAnswers) {
    Start();
    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", false), kNotConnected);
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\IPC$", "SUPERVISOR", "secret"), kNoError);
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\SYS", "SUPERVISOR", "secret"), kNoError);

    // A file of this process open on the share.
    {
        // The stream creates the file and holds it open until the block ends. Both cancels
        // therefore run while it is in use, one naming the share and one just the server.
        std::ofstream open(dir_ / "shares" / "ALPHA" / "SYS" / "PUBLIC" / "held.txt");
        EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", false), kOpenFiles);
        EXPECT_EQ(client_->Cancel("\\\\ALPHA", false), kOpenFiles);
    }
    // The working folder inside the share.
    fs::path before = fs::current_path();
    // A working folder is reported with a different code from an open file. It is put back before
    // the next cancel, which would otherwise be refused in the same way.
    fs::current_path(dir_ / "shares" / "ALPHA" / "SYS" / "PUBLIC");
    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", false), kDeviceInUse);
    fs::current_path(before);

    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", false), kNoError);
    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", false), kNotConnected);
    EXPECT_EQ(alpha_.Sessions().size(), 1u) << "IPC$ still holds the session";
    // The session is still alive through IPC$, yet ConnectionFor finds nothing: it depends on the
    // SYS connection and not on the session alone.
    EXPECT_FALSE(provider_->ConnectionFor(::getpid(), "ALPHA")) << "no file access without SYS";
    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\IPC$", false), kNoError);
    EXPECT_TRUE(alpha_.Sessions().empty());

    // Forced: open files do not keep the connection.
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\SYS", "SUPERVISOR", "secret"), kNoError);
    // This stream stays open until the test ends, so the cancel below succeeds because of its
    // force flag and not because the share is idle.
    std::ofstream open(dir_ / "shares" / "ALPHA" / "SYS" / "held.txt");
    EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", true), kNoError);
    EXPECT_TRUE(alpha_.Sessions().empty());
}

TEST_F(ProviderTest, UserNamesAndLocalNames) {
    Start();
    // An empty name asks for the default user, which Start set to ADMIN. No connection is needed
    // for it.
    EXPECT_EQ(client_->Text(kGetUser, ""), std::make_pair(std::uint32_t{kNoError}, std::string("ADMIN")));
    EXPECT_EQ(client_->Text(kGetUser, "ALPHA").first, kNotConnected);
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\SYS", "GUEST", ""), kNoError);
    // Five ways to name one connection: bare server, server path, share path in another case,
    // drive letter, and the folder under the shares root. The last two are translated to the share
    // first.
    for (const std::string& name : std::vector<std::string>{"ALPHA", "\\\\ALPHA", "\\\\alpha\\SYS", "F:", (dir_ / "shares" / "ALPHA" / "SYS").string()})
        EXPECT_EQ(client_->Text(kGetUser, name), std::make_pair(std::uint32_t{kNoError}, std::string("GUEST"))) << name;
    EXPECT_EQ(client_->Text(kGetUser, "ALPHA_NW").first, kNotConnected) << "the NetWare side is another connection";

    // Local names are translated without looking for a connection. A deeper folder is cut back to
    // its share, so shares/alpha_nw/SYS/PUBLIC gives \\alpha_nw\SYS in the case it was typed,
    // although nothing is connected there. An unmapped drive is kNotConnected, but an empty name
    // is kBadDevice.
    struct Case {
        std::string local;
        std::uint32_t answer;
        std::string remote;
    } cases[] = {
        {"f:", kNoError, "\\\\ALPHA\\SYS"},
        {(dir_ / "shares" / "ALPHA" / "SYS").string(), kNoError, "\\\\ALPHA\\SYS"},
        {(dir_ / "shares" / "alpha_nw" / "SYS" / "PUBLIC").string(), kNoError, "\\\\alpha_nw\\SYS"},
        {(dir_ / "shares" / "NOSUCH" / "SYS").string(), kNotConnected, ""},
        {"/tmp", kNotConnected, ""},
        {"G:", kNotConnected, ""},
        {"", kBadDevice, ""},
    };
    for (const auto& c : cases) {
        auto [answer, remote] = client_->Text(kGetConnection, c.local);
        EXPECT_EQ(answer, c.answer) << c.local;
        EXPECT_EQ(remote, c.remote) << c.local;
    }
}

// Goes down the tree level by level, passing entries back as parents exactly as they were
// received. Neighbours are servers known by a listing alone; one of them repeats ALPHA to show how
// the two sources combine.
TEST_F(ProviderTest, EnumerationOfNetworksDomainsAndServers) {
    Start(ProviderOptions{.neighbours = {{"WORKGROUP", "FILESRV", "Departmental file server"},
                                         {"WORKGROUP", "PRINTGATE", "nimbrel v4.10 print gateway"},
                                         {"WORKGROUP", "ALPHA", ""}}});
    auto [answer, networks] = client_->Enumerate(kScopeGlobalNet, std::nullopt);
    ASSERT_EQ(answer, kNoError);
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].displayType, kDisplayNetwork);
    EXPECT_EQ(networks[1].provider, "NetWare Services");

    auto [a1, domains] = client_->Enumerate(kScopeGlobalNet, networks[0]);
    std::vector<std::string> names;
    for (const auto& d : domains) {
        EXPECT_EQ(d.displayType, kDisplayDomain);
        names.push_back(d.remoteName);
    }
    // ENGINEERING and SALES come from ALPHA and BETA, WORKGROUP from the neighbours. GAMMA has no
    // domain and adds none.
    EXPECT_EQ(names, (std::vector<std::string>{"ENGINEERING", "SALES", "WORKGROUP"}));

    const std::string comment = "Nimbrel v" + alpha_.VersionText();
    EXPECT_EQ(alpha_.Comment(), comment);
    auto [a2, engineering] = client_->Enumerate(kScopeGlobalNet, domains[0]);
    ASSERT_EQ(engineering.size(), 1u);
    EXPECT_EQ(engineering[0].remoteName, "\\\\ALPHA");
    EXPECT_EQ(engineering[0].displayType, kDisplayServer);
    EXPECT_EQ(engineering[0].comment, comment);

    auto [a3, workgroup] = client_->Enumerate(kScopeGlobalNet, domains[2]);
    std::vector<std::pair<std::string, std::string>> servers;
    for (const auto& s : workgroup) servers.emplace_back(s.remoteName, s.comment);
    // The neighbours were given as FILESRV, PRINTGATE, ALPHA and come back in name order. ALPHA's
    // listing had an empty comment, so the running server's own comment appears in its place.
    EXPECT_EQ(servers, (std::vector<std::pair<std::string, std::string>>{
                           {"\\\\ALPHA", comment},
                           {"\\\\FILESRV", "Departmental file server"},
                           {"\\\\PRINTGATE", "nimbrel v4.10 print gateway"}}));

    auto [a4, shares] = client_->Enumerate(kScopeGlobalNet, engineering[0]);
    // IPC$ can be connected to but is not listed, so SYS is the one share shown.
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].remoteName, "\\\\ALPHA\\SYS");
    EXPECT_EQ(shares[0].displayType, kDisplayShare);

    auto [a5, netware] = client_->Enumerate(kScopeGlobalNet, networks[1]);
    std::vector<std::string> nw;
    for (const auto& s : netware) nw.push_back(s.remoteName);
    // The NetWare side has no domain level: its servers sit directly below the network, under
    // their NetWare names. BETA has none and is absent.
    EXPECT_EQ(nw, (std::vector<std::string>{"\\\\ALPHA_NW", "\\\\GAMMA"}));

    Resource unknown{kScopeGlobalNet, kTypeAny, kDisplayDomain, kUsageContainer, "", "NOWHERE", "", ""};
    // Two kinds of refusal: an unknown domain is a wrong name, while a real share is a known entry
    // that has nothing below it.
    EXPECT_EQ(client_->Enumerate(kScopeGlobalNet, unknown).first, kBadNetName);
    EXPECT_EQ(client_->Enumerate(kScopeGlobalNet, shares[0]).first, kNotContainer);

    // A vanished server drops out of the lists.
    beta_.SetFaults(Faults{.vanished = true});
    // BETA was the sole server in SALES, so its domain goes with it and three domains become two.
    auto [a6, after] = client_->Enumerate(kScopeGlobalNet, networks[0]);
    EXPECT_EQ(after.size(), 2u);
}

// Takes handles through their whole life, from lookup by way of scan and logout to detach. Two
// sessions are involved: the start-up login on GAMMA and an explicit connection to ALPHA_NW.
TEST_F(ProviderTest, NetWareCallsAndBinderyScan) {
    Start(ProviderOptions{.netWareLogin = NetWareLogin{"GAMMA", "GUEST"}});
    EXPECT_EQ(client_->Answer(Request(kNWCallsInit, ::getpid())), kNWSuccess);

    // The login the workstation started with is the default connection.
    auto [a1, defaultHandle] = client_->Handle(kNWGetDefaultConnectionID);
    ASSERT_EQ(a1, kNWSuccess);
    auto numberOf = [&](std::uint32_t handle) {
        auto reply = client_->Call(Request(kNWGetConnectionNumber, ::getpid()).U32(handle));
        Reader r(reply);
        // Read into a variable first, because the order in which make_pair's arguments are
        // evaluated is unspecified and the fields must be taken in wire order.
        std::uint32_t a = r.U32();
        return std::make_pair(a, r.U16());
    };
    auto [a2, number] = numberOf(defaultHandle);
    ASSERT_EQ(a2, kNWSuccess);
    ASSERT_TRUE(gamma_.FindSession(number));
    EXPECT_EQ(gamma_.FindSession(number)->userName, "GUEST");
    EXPECT_EQ(gamma_.FindSession(number)->type, kSessionNetWare);

    std::string alphaNw = "ALPHA_NW";
    // Asking for a handle does not connect: without a connection to ALPHA_NW the call fails, and
    // it succeeds after the Connect below.
    EXPECT_EQ(client_->Handle(kNWGetConnectionHandle, &alphaNw).first, kNWNoConnectionToServer);
    ASSERT_EQ(client_->Connect("\\\\ALPHA_NW\\SYS", "SUPERVISOR", "secret"), kNoError);
    auto [a3, alphaHandle] = client_->Handle(kNWGetConnectionHandle, &alphaNw);
    ASSERT_EQ(a3, kNWSuccess);
    EXPECT_NE(alphaHandle, defaultHandle);
    std::string alphaMs = "ALPHA";
    EXPECT_EQ(client_->Handle(kNWGetConnectionHandle, &alphaMs).first, kNWNoConnectionToServer)
        << "NetWare knows the server by its NetWare name";
    auto [a4, alphaNumber] = numberOf(alphaHandle);
    ASSERT_EQ(a4, kNWSuccess);
    EXPECT_EQ(alpha_.FindSession(alphaNumber)->userName, "SUPERVISOR");
    EXPECT_EQ(numberOf(12345).first, kNWInvalidConnection);

    // Bindery scan: every Nimbrel server of the NetWare side, then a non-zero answer.
    std::vector<std::string> found;
    // Starts the scan from the beginning. Each reply carries an object id that goes into the next
    // request: the first round gives ALPHA_NW, the second GAMMA, and the third kNWNoSuchObject,
    // which ends the loop.
    std::uint32_t object = 0xFFFFFFFF;
    // Three rounds are enough. The bound keeps a scan that never reports its end from hanging the
    // test.
    for (int guard = 0; guard < 10; ++guard) {
        auto reply = client_->Call(
            Request(kNWScanObject, ::getpid()).U32(defaultHandle).Text("*").U16(kObjectTypeNimbrelServer).U32(object));
        Reader r(reply);
        std::uint32_t answer = r.U32();
        std::uint32_t next = r.U32();
        std::string name = r.Text();
        std::uint16_t type = r.U16();
        if (answer != kNWSuccess) {
            EXPECT_EQ(answer, kNWNoSuchObject);
            break;
        }
        EXPECT_EQ(type, kObjectTypeNimbrelServer);
        // An id that did not move on would return the same object again.
        EXPECT_NE(next, object);
        object = next;
        found.push_back(name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"ALPHA_NW", "GAMMA"}));
    // Runs a single step from the start of the scan, so the three checks below do not depend on
    // where the loop above stopped.
    auto scanWith = [&](std::uint32_t handle, const std::string& name, std::uint16_t type) {
        return client_->Answer(Request(kNWScanObject, ::getpid()).U32(handle).Text(name).U16(type).U32(0xFFFFFFFF));
    };
    EXPECT_EQ(scanWith(defaultHandle, "GAM*", kObjectTypeNimbrelServer), kNWSuccess);
    EXPECT_EQ(scanWith(defaultHandle, "*", 0x0400), kNWNoSuchObject);
    EXPECT_EQ(scanWith(999, "*", kObjectTypeNimbrelServer), kNWInvalidConnection);

    // Logout ends the session but keeps the handle; detach forgets it.
    auto logout = [&](Operation op, std::uint32_t handle) { return client_->Answer(Request(op, ::getpid()).U32(handle)); };
    // The order of these steps matters. After logout the number has no session and a cancel finds
    // nothing, but the detach still succeeds because the handle is known. A second detach then
    // fails on the forgotten handle.
    EXPECT_EQ(logout(kNWLogoutFromFileServer, alphaHandle), kNWSuccess);
    EXPECT_FALSE(alpha_.FindSession(alphaNumber));
    EXPECT_EQ(client_->Cancel("\\\\ALPHA_NW\\SYS", false), kNotConnected);
    EXPECT_EQ(logout(kNWDetachFromFileServer, alphaHandle), kNWSuccess);
    EXPECT_EQ(numberOf(alphaHandle).first, kNWInvalidConnection);
    EXPECT_EQ(logout(kNWDetachFromFileServer, alphaHandle), kNWInvalidConnection);

    // Without the workstation's login there is no default connection.
    EXPECT_EQ(logout(kNWDetachFromFileServer, defaultHandle), kNWSuccess);
    EXPECT_TRUE(gamma_.Sessions().empty());
    EXPECT_EQ(client_->Handle(kNWGetDefaultConnectionID).first, kNWNoConnectionToServer);
}

// Sends a connect without user and password, an unknown operation, and a packet that stops after
// the operation number. All three go over the same client, so a bad request must be answered
// without closing the connection.
TEST_F(ProviderTest, MalformedRequestsAreRefused) {
    Start();
    EXPECT_EQ(client_->Answer(Request(kAddConnection, ::getpid()).Text("\\\\ALPHA\\SYS")), nimbrel::nwproto::kBadRequest);
    EXPECT_EQ(client_->Answer(Request(static_cast<Operation>(999), ::getpid())), nimbrel::nwproto::kBadRequest);
    Writer truncated;
    truncated.U16(kGetUser);
    EXPECT_EQ(client_->Answer(truncated), nimbrel::nwproto::kBadRequest);
    // The first request named a real share; being incomplete, it must not have opened a session.
    EXPECT_TRUE(alpha_.Sessions().empty());
}

namespace {

// Returns the answer and the 16-bit connection number. The end check runs for failures too, so a
// refusal must have the same layout as a success.
std::pair<std::uint32_t, std::uint16_t> WorkstationNumber(Client& c, const std::string& server) {
    auto reply = c.Call(Request(kNWWorkstationConnectionNumber, ::getpid()).Text(server));
    Reader r(reply);
    std::uint32_t answer = r.U32();
    std::uint16_t number = r.U16();
    EXPECT_TRUE(r.AtEnd());
    return {answer, number};
}

// A child process of the test that connects to `remote`, then waits until the
// returned pipe end is closed; ends at once when the connect fails.
pid_t ConnectedChild(const std::string& socketPath, const std::string& remote, int& hold) {
    // `ready` carries one byte from child to parent with the result of the connect. Nothing is
    // ever written to `wait`: the child blocks on it, and closing its last write end is the signal
    // to go.
    int ready[2], wait[2];
    if (::pipe(ready) != 0 || ::pipe(wait) != 0) return -1;
    pid_t child = ::fork();
    // The child closes its own copy of the write end of `wait` before reading. Otherwise it would
    // hold the pipe open itself and never see the end of file.
    if (child == 0) {
        ::close(ready[0]);
        ::close(wait[1]);
        Client c(socketPath);
        char ok = c.Connect(remote, "SUPERVISOR", "secret") == kNoError ? 1 : 0;
        [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
        char byte;
        [[maybe_unused]] auto r = ::read(wait[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(wait[0]);
    char ok = 0;
    // The parent has closed its write end of `ready`, so a child that dies early gives a read of 0
    // bytes, and thus not connected, in place of a hang.
    bool connected = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    // The caller now owns this descriptor and hands it to EndChild.
    hold = wait[1];
    EXPECT_TRUE(connected) << remote;
    return child;
}

// The close must come before the wait: the child leaves once it sees the end of file, so waiting
// first would never return. After the wait its pid is gone as well.
void EndChild(pid_t child, int hold) {
    ::close(hold);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

// The bindery service is a process of its own: it must see the connection
// another program of the same user made, its caller's own first.
TEST_F(ProviderTest, WorkstationConnectionNumberSeesEveryLiveProcessOfTheUser) {
    Start();
    EXPECT_EQ(WorkstationNumber(*client_, "ALPHA_NW").first, kNWNoConnectionToServer);
    int hold = -1;
    pid_t child = ConnectedChild(socket_->Path(), "\\\\ALPHA_NW\\SYS", hold);
    ASSERT_GT(child, 0);
    ASSERT_EQ(alpha_.Sessions().size(), 1u);
    // One session exists at this point, so entry 0 is the child's.
    const std::uint32_t childs = alpha_.Sessions()[0].connectionNumber;

    // The length is given so that the literal's zero character is sent along: 8 letters, the zero
    // and 4 more make 13. The name must end at the zero and match in any case.
    auto [answer, number] = WorkstationNumber(*client_, std::string("alpha_nw\0junk", 13));
    EXPECT_EQ(answer, kNWSuccess);
    EXPECT_EQ(number, childs);
    EXPECT_EQ(WorkstationNumber(*client_, "ALPHA").first, kNWNoConnectionToServer) << "the Microsoft name is not NetWare";
    std::string alphaNw = "ALPHA_NW";
    EXPECT_EQ(client_->Handle(kNWGetConnectionHandle, &alphaNw).first, kNWNoConnectionToServer)
        << "handles stay the process's own";

    ASSERT_EQ(client_->Connect("\\\\ALPHA_NW\\SYS", "SUPERVISOR", "secret"), kNoError);
    // Both processes now have a session on ALPHA, and the child's is the older one. A different
    // number shows that the caller is preferred over the order of connecting.
    auto own = WorkstationNumber(*client_, "ALPHA_NW");
    EXPECT_NE(own.second, childs) << "the caller's own connection first";
    // The test's own connection is removed so that the last check depends on the child's alone.
    ASSERT_EQ(client_->Cancel("\\\\ALPHA_NW\\SYS", true), kNoError);

    EndChild(child, hold);
    EXPECT_EQ(WorkstationNumber(*client_, "ALPHA_NW").first, kNWNoConnectionToServer) << "an ended process holds nothing";
}

// Connects as one user, then asks from a child running as another. ALPHA_NW stands for a
// connection made by a program, GAMMA for the start-up login.
TEST_F(ProviderTest, WorkstationConnectionNumberNeverCrossesUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
    Start(ProviderOptions{.netWareLogin = NetWareLogin{"GAMMA", "GUEST"}});
    ASSERT_EQ(client_->Connect("\\\\ALPHA_NW\\SYS", "SUPERVISOR", "secret"), kNoError);
    // Let the other user reach the socket at all (the daemon makes it 0600).
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_->Path().c_str(), 0666), 0);

    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because setgid is no longer permitted once root has been
        // given up. Exit code 2 marks a failed change, 1 a child that saw something.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        // Connects after the change of user, so the socket is opened under the new uid.
        Client c(socket_->Path());
        bool blind = WorkstationNumber(c, "ALPHA_NW").first == kNWNoConnectionToServer &&
                     WorkstationNumber(c, "GAMMA").first == kNWNoConnectionToServer;
        ::_exit(blind ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user saw this user's connections";
    // The positive side of the check: without it, a provider that found GAMMA for nobody would
    // pass too.
    EXPECT_EQ(WorkstationNumber(*client_, "GAMMA").first, kNWSuccess) << "the start-up login is this user's";
}

// The start-up login is the daemon user's (and of uids named for it): another
// local user reaches it neither through the socket nor through the mount.
TEST_F(ProviderTest, StartUpLoginServesOnlyItsOwnUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
    Start(ProviderOptions{.netWareLogin = NetWareLogin{"GAMMA", "GUEST"}});
    // The fork copies this handle into the child, which can then try a value known to be valid for
    // its owner and need not guess one.
    auto [a1, handle] = client_->Handle(kNWGetDefaultConnectionID);
    ASSERT_EQ(a1, kNWSuccess);
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_->Path().c_str(), 0666), 0);

    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        Client c(socket_->Path());
        std::string gamma = "GAMMA";
        // One bit for each way in, so a failure shows which ones were open. For example, 12 is 8 +
        // 4: both the lookup by name and the default connection gave a handle.
        int seen = 0;
        if (c.Handle(kNWGetDefaultConnectionID).first != kNWNoConnectionToServer) seen |= 4;
        if (c.Handle(kNWGetConnectionHandle, &gamma).first != kNWNoConnectionToServer) seen |= 8;
        if (c.Answer(Request(kNWGetConnectionNumber, ::getpid()).U32(handle)) != kNWInvalidConnection) seen |= 16;
        // Tried last, since a logout that worked would end the session the other three checks ask
        // about. Any refusal is accepted here, whatever its code.
        if (c.Answer(Request(kNWLogoutFromFileServer, ::getpid()).U32(handle)) == kNWSuccess) seen |= 32;
        // Stay alive while the parent asks for the mount's view of this process.
        char byte = static_cast<char>(seen);
        // Reports the bits and then sleeps, because the parent looks the child up by its pid,
        // which needs a living process.
        [[maybe_unused]] auto w = ::write(hold[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    // Starts as non-zero so that a byte that was never received cannot pass for a clean result.
    char seen = 1;
    ASSERT_EQ(::read(hold[0], &seen, 1), 1);
    EXPECT_EQ(seen, 0) << "another user used the start-up login (bits " << int(seen) << ")";
    EXPECT_FALSE(provider_->ConnectionFor(child, "GAMMA")) << "the mount served another user the start-up login";
    // The same lookup for the test's own thread succeeds, so the refusal above comes from the user
    // and not from the call.
    EXPECT_TRUE(provider_->ConnectionFor(static_cast<pid_t>(::syscall(SYS_gettid)), "GAMMA"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(hold[0]);
    ::close(hold[1]);
    // The child's logout attempt must not have ended the session.
    EXPECT_EQ(client_->Handle(kNWGetDefaultConnectionID).first, kNWSuccess) << "still logged in for its own user";
}

// A refused login makes Start throw and leaves no session on the server. The same fixture then
// starts with the right password, so the password alone decides the outcome.
TEST_F(ProviderTest, StartUpLoginChecksItsPassword) {
    EXPECT_THROW(Start(ProviderOptions{.netWareLogin = NetWareLogin{"GAMMA", "SUPERVISOR", "wrong"}}),
                 nimbrel::RaisedError);
    EXPECT_TRUE(gamma_.Sessions().empty());
    Start(ProviderOptions{.netWareLogin = NetWareLogin{"GAMMA", "SUPERVISOR", "secret"}});
    ASSERT_EQ(gamma_.Sessions().size(), 1u);
    EXPECT_EQ(gamma_.Sessions()[0].userName, "SUPERVISOR");
}

// Names and passwords come as UTF-8 and meet the object database in the
// workstation's code page; the name goes back as UTF-8.
TEST_F(ProviderTest, UserNamesAreLookedUpInTheWorkstationsCodePage) {
    // Each row gives one account in both encodings. In the first, É is the two bytes C3 89 in
    // UTF-8 and the single byte C9 in CP1252; `stored` matches the names that Spec gives the
    // servers.
    struct Case {
        const char* codePage;
        const char* user;  // UTF-8
        const char* password;
        const char* stored;  // code-page bytes
    } cases[] = {
        {"CP1252", "JOS\u00c9", "ma\u00f1ana", "JOS\xC9"},
        {"CP932", "TANAKA\u592a\u90ce", "secret", "TANAKA\x91\xBE\x98\x59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        ProviderOptions options{.netWareLogin = NetWareLogin{"GAMMA", c.user, c.password}};
        options.codePage = c.codePage;
        // The start-up login runs in here, so both name and password must already have been
        // converted for it to succeed.
        ASSERT_NO_THROW(Start(options));
        EXPECT_EQ(gamma_.Sessions().back().userName, c.stored) << "the start-up login";
        // C9 opens a two-byte UTF-8 sequence that never continues, so the stored bytes sent as
        // they are must not match the account, even with the right password.
        EXPECT_EQ(client_->Connect("\\\\ALPHA\\SYS", c.stored, c.password), kAccessDenied)
            << "code-page bytes are no UTF-8 name";
        EXPECT_EQ(client_->Connect("\\\\ALPHA\\SYS", c.user, c.password), kNoError);
        EXPECT_EQ(alpha_.Sessions().back().userName, c.stored);
        // The session holds code-page bytes, yet the caller gets back the spelling it sent: the
        // conversion works in both directions.
        EXPECT_EQ(client_->Text(kGetUser, "ALPHA"), std::make_pair(std::uint32_t{kNoError}, std::string(c.user)));
        EXPECT_EQ(client_->Cancel("\\\\ALPHA\\SYS", true), kNoError);
    }
}

// A client that writes requests and never reads its replies is dropped once
// they pile up; nobody else waits for it.
TEST_F(ProviderTest, AClientThatNeverReadsIsDroppedAndTheOthersAreServed) {
    Start();
    // Non-blocking, so a full queue shows up as EAGAIN in the loop and does not block the test
    // inside send.
    int greedy = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, socket_->Path().c_str(), sizeof sa.sun_path - 1);
    ASSERT_EQ(::connect(greedy, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const nimbrel::Bytes request = Request(kNWCallsInit, ::getpid()).Data();
    bool dropped = false, stuck = false;
    // Ends when the provider closes the connection, when nothing moves for the whole wait, or
    // after 100000 requests. The first is the only outcome that passes.
    for (int sent = 0; sent < 100000 && !dropped && !stuck;) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error code; the default
        // SIGPIPE would end the test process.
        if (::send(greedy, request.data(), request.size(), MSG_NOSIGNAL) >= 0) {
            ++sent;
        } else if (errno == EAGAIN) {
            // The provider has stopped reading: it is stuck on this client, or about to drop it.
            pollfd p{greedy, POLLOUT, 0};
            // Waits up to ten seconds for room. A result of 0 is a timeout and means stuck;
            // otherwise the loop sends again, and that send tells whether there is room or the
            // connection is gone.
            stuck = ::poll(&p, 1, 10000) == 0;
        } else {
            // These two errors mean that the other end has closed. Any other error is counted as
            // stuck, so the loop still ends and the test fails.
            dropped = errno == EPIPE || errno == ECONNRESET;
            stuck = !dropped;
        }
    }
    EXPECT_TRUE(dropped) << "the provider never let go of a client that does not read";
    EXPECT_GE(socket_->ClientsDropped(), 1u);
    // Everybody else is answered as usual.
    nimbrel::Bytes reply;
    // A new connection is tried as well as the existing one below, so both accepting and answering
    // must still work.
    EXPECT_EQ(nimbrel::platform::ProviderExchange(socket_->Path(), request, reply, 10000), 0);
    EXPECT_EQ(Reader(reply).U32(), kNWSuccess);
    EXPECT_EQ(client_->Answer(Request(kNWCallsInit, ::getpid())), kNWSuccess);
    ::close(greedy);
}

// At the open-file limit the listener rests (one failed accept per rest, not
// a spin) while the connected clients are answered; a freed descriptor lets
// the waiting one in.
TEST_F(ProviderTest, OutOfDescriptorsTheListenerRestsAndTheOthersAreServed) {
    if (nimbrel::testing::kSanitizerBuild) GTEST_SKIP() << nimbrel::testing::kNoDescriptorForTheSanitizer;
    // An hour is far longer than the test runs, so the rest cannot simply run out. If the waiting
    // client gets in, a freed descriptor was the cause.
    Start({}, ProviderSocketLimits{.acceptRest = std::chrono::hours(1)});
    ASSERT_EQ(client_->Answer(Request(kNWCallsInit, ::getpid())), kNWSuccess);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    std::size_t open = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++open;
    rlimit low = old;
    // Lowers the soft limit close to what is in use, so that few fillers are needed: with 20
    // descriptors open it becomes 36. The minimum keeps it from rising above the old value.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, open + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Duplicates standard input until the limit stops it. EMFILE below confirms that it was this
    // process's limit and no other failure.
    for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ::close(fillers.back());
    // Taken off the list as well, because its number is about to be reused by the waiting socket
    // and must not be closed a second time.
    fillers.pop_back();
    // The last free descriptor goes to a second client; the provider has none left to accept it.
    int waiting = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, socket_->Path().c_str(), sizeof sa.sun_path - 1);
    // Succeeds without an accept, since the kernel queues the connection on the listening socket.
    // The request sent next is held there too.
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const nimbrel::Bytes request = Request(kNWCallsInit, ::getpid()).Data();
    ASSERT_GT(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL), 0);

    // Twenty exchanges give the provider many chances to try the listener again. The count of 1
    // after them shows that it did not.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(client_->Answer(Request(kNWCallsInit, ::getpid())), kNWSuccess);
    EXPECT_EQ(socket_->AcceptsRefused(), 1u) << "the listener was tried again and again at the limit";

    // The first client leaves: its descriptor is the provider's to take the second one.
    client_.reset();
    // Closing the first client frees descriptors. The request is already queued, so the reply
    // makes this socket readable as soon as it has been accepted and served.
    pollfd p{waiting, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 20000), 1) << "the waiting client was never accepted";
    nimbrel::Bytes reply(64);
    // The reply is just the 32-bit answer, hence 4 bytes.
    EXPECT_EQ(::recv(waiting, reply.data(), reply.size(), MSG_DONTWAIT), 4);

    ::close(waiting);
    for (int fd : fillers) ::close(fd);
    // The limit holds for the whole process, so it must be put back for the tests that follow.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
}

// Provokes four failures in turn and asks for the details after each. The record must hold the
// latest failure, name the network it came from and belong to one process.
TEST_F(ProviderTest, ExtendedErrorOfTheProcesssLastFailure) {
    Start();
    auto lastError = [&](Client& c) {
        auto reply = c.Call(Request(kGetLastError, ::getpid()));
        Reader r(reply);
        std::uint32_t answer = r.U32();
        // Braces evaluate their arguments from left to right, so code, description and provider
        // are read in wire order.
        ExtendedError e{r.U32(), r.Text(), r.Text()};
        EXPECT_EQ(answer, kNoError);
        EXPECT_TRUE(r.AtEnd());
        return e;
    };
    EXPECT_EQ(lastError(*client_).code, 0u) << "nothing failed yet";
    // Gives ALPHA a session for SUPERVISOR, which the GUEST row below then conflicts with.
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\IPC$", "SUPERVISOR", "secret"), kNoError);

    // The provider name follows the server name used: ALPHA is the Microsoft side, ALPHA_NW the
    // NetWare side of the same server. NOSUCH belongs to neither and is reported under a third
    // name. `says` need only occur somewhere in the description.
    struct Case {
        std::string remote, user, password;
        std::uint32_t answer;
        std::string says, provider;
    } cases[] = {
        {"\\\\ALPHA\\SYS", "SUPERVISOR", "wrong", kInvalidPassword, "wrong password for SUPERVISOR", "Microsoft Windows Network"},
        {"\\\\ALPHA_NW\\SYS", "NOBODY", "x", kAccessDenied, "no user NOBODY", "NetWare Services"},
        {"\\\\ALPHA\\SYS", "GUEST", "", kSessionCredentialConflict, "already connected as SUPERVISOR", "Microsoft Windows Network"},
        {"\\\\NOSUCH\\SYS", "SUPERVISOR", "secret", kBadNetPath, "NOSUCH", "Nimbrel simulated network"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(client_->Connect(c.remote, c.user, c.password), c.answer) << c.remote;
        ExtendedError e = lastError(*client_);
        EXPECT_EQ(e.code, c.answer);
        EXPECT_NE(e.description.find(c.says), std::string::npos) << e.description;
        EXPECT_EQ(e.provider, c.provider);
    }
    // A success leaves the last failure; another process has its own.
    ASSERT_EQ(client_->Connect("\\\\ALPHA\\SYS", "SUPERVISOR", "secret"), kNoError);
    // This is still the code of the NOSUCH row, the last one in the table.
    EXPECT_EQ(lastError(*client_).code, kBadNetPath);
    pid_t child = ::fork();
    // The child asks before doing anything else, so a code other than 0 would have come from the
    // parent's failures.
    if (child == 0) {
        Client c(socket_->Path());
        ::_exit(lastError(c).code == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The request takes no argument, so a surplus field is refused and not ignored.
    EXPECT_EQ(client_->Answer(Request(kGetLastError, ::getpid()).U32(1)), nimbrel::nwproto::kBadRequest);
}
