/*
 * Runs one smbd process for each simulated server that serves Microsoft clients and controls those
 * processes as a set. The constructor settles everything fixed beforehand: uids, a temporary work
 * folder, ports, and which users each server accepts. Start then writes each instance's files,
 * fills its password database through smbpasswd and launches smbd, waiting until its port answers.
 * Stop, the destructor and the Control commands act on the same instances, whose pid tells running
 * from stopped. Passwords are wiped from memory as soon as the step that needs them is done.
 */
#include "server/smb/smbd_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "common/secret_file.h"
#include "server/smb/smbd_config.h"

namespace nimbrel::sim {

namespace {

namespace fs = std::filesystem;
constexpr const char* kSource = "nimbrel-server smbd";
constexpr auto kStartLimit = std::chrono::seconds(20);

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Loopback(const std::string& address) {
    in_addr a{};
    return ::inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. Returns 0 when any step fails.
int FreeTcpPort(const std::string& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    socklen_t length = sizeof sa;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0)
        port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
}

// Tells whether a server accepts connections by making one and closing it at once. Start polls
// this, since a running process says nothing about whether its socket is open yet.
bool Listening(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // One check covers both failures: a file that could not be opened leaves the stream failed,
    // and the output above then does nothing.
    if (!out) throw RaisedError(EIO, kSource, "cannot write " + path.string());
}

// Runs `argv` with `environment` added, its stdin fed from `input`, its output
// to `log`; in a process group of its own when `group`. Returns the pid.
// With `keepInput` the pipe stays open and its end is handed back there.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& input,
            const std::string& log, bool group, int* keepInput = nullptr) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw RaisedError(errno, kSource, "pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw RaisedError(errno, kSource, "fork failed");
    if (pid == 0) {
        // The child's pid becomes the id of its group, which is what lets Stop signal smbd and its
        // session processes together through the negative pid.
        if (group) ::setpgid(0, 0);
        ::dup2(in[0], 0);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // A signal mask survives execv. Without this reset, signals blocked in the calling thread
        // would stay blocked in the new program, SIGTERM from Stop among them.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        // putenv keeps the pointer instead of copying, which holds here because the strings live
        // until execv replaces the process. execv does not search PATH, so argv[0] must be a path;
        // if it fails, the child exits with 127.
        for (const auto& e : environment) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // The password goes through the pipe, never through arguments or the environment.
    std::size_t sent = 0;
    // A pipe may take fewer bytes than offered, so the loop goes on from the first unsent one.
    while (sent < input.size()) {
        ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Closing the write end gives the child end of file after the input.
    if (keepInput) *keepInput = in[1];
    else ::close(in[1]);
    return pid;
}

// Polls every 20 ms and reaps the child when it ends. Returns its exit code, or 128 plus the
// signal number if a signal ended it, so SIGKILL (9) gives 137. Returns -1 when the limit passes
// or waitpid fails, as it does for a child already reaped.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The last 600 bytes of a log, enough to put the program's own complaint into an error message. A
// log that cannot be opened gives an empty text.
std::string Tail(const fs::path& log) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

// One smbd with its settings, users and process. Prepare must come before the first Start, because
// smbd needs the files and the password database made there. After that, Stop and Start may
// alternate.
class SmbFront::Instance {
public:
    Instance(std::string name, SmbdSettings settings, std::vector<SmbUser> users, const SmbFrontOptions& o)
        : name_(std::move(name)), settings_(std::move(settings)), users_(std::move(users)), options_(o) {}
    ~Instance() {
        Stop();
        // Covers an instance whose Prepare never ran or threw before its own wipe.
        for (auto& u : users_) WipeSecret(u.password);
    }

    const std::string& Name() const { return name_; }
    int Port() const { return settings_.port; }
    pid_t Pid() const { return pid_; }

    void Prepare() {
        const fs::path w = settings_.workFolder;
        // These names must match the folders that SmbdConfigText writes into smb.conf.
        for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc"}) fs::create_directories(w / sub);
        WriteFile(w / "smb.conf", SmbdConfigText(settings_));
        WriteFile(w / "passwd", SmbdPasswdText(settings_));
        WriteFile(w / "group", SmbdGroupText(settings_));
        for (const auto& user : users_) {
            // With -s, smbpasswd reads the new password and its repetition from stdin, one per
            // line.
            std::string input = user.password + "\n" + user.password + "\n";
            // The name is lowered just as SmbdPasswdText lowers it, so that smbpasswd finds the
            // Unix account it requires. The configuration and passwd files must therefore be
            // written first.
            pid_t pid = Spawn({options_.smbpasswd, "-c", (w / "smb.conf").string(), "-a", "-s", Lower(user.name)},
                              Environment(), input, (w / "smbpasswd.log").string(), false);
            WipeSecret(input);
            if (WaitFor(pid, std::chrono::seconds(20)) != 0)
                throw RaisedError(EIO, kSource, "smbpasswd could not add " + user.name + " for " + name_ + ": " +
                                                    Tail(w / "smbpasswd.log"));
        }
        // The passdb has them now; a restart of smbd does not need them again.
        for (auto& u : users_) WipeSecret(u.password);
    }

    void Start() {
        if (pid_ > 0) return;
        const fs::path w = settings_.workFolder;
        // smbd in the foreground ends when its stdin closes: the pipe is held
        // open until Stop, and a daemon that dies takes its smbd along.
        pid_ = Spawn({options_.smbd, "-s", (w / "smb.conf").string(), "-F", "--no-process-group", "--debug-stdout"},
                     Environment(), "", (w / "smbd.log").string(), true, &stdin_);
        auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (!Listening(settings_.address, settings_.port)) {
            int status = 0;
            // Two ways to fail: smbd has exited, which waitpid notices without waiting for the
            // limit, or it runs but has not opened its port in time. Stop clears the pid and the
            // pipe, so a later Start can try again.
            if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw RaisedError(EIO, kSource, "smbd for " + name_ + " did not start: " + Tail(w / "smbd.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Asks with SIGTERM first and allows five seconds before SIGKILL. The last SIGKILL goes to the
    // group even after smbd itself has ended, since session processes can outlive it. Does nothing
    // when already stopped.
    void Stop() {
        if (pid_ <= 0) return;
        // The whole group: the listener and the process of every client session.
        ::kill(-pid_, SIGTERM);
        if (WaitFor(pid_, std::chrono::seconds(5)) == -1) {
            ::kill(-pid_, SIGKILL);
            WaitFor(pid_, std::chrono::seconds(5));
        }
        ::kill(-pid_, SIGKILL);
        // Marks the instance as stopped for Start, Control and a repeated Stop.
        pid_ = -1;
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

private:
    // Preloads nss_wrapper so that account lookups read the work folder's passwd and group files.
    // smbpasswd and smbd both get it and so agree on each user's uid.
    std::vector<std::string> Environment() const {
        const fs::path w = settings_.workFolder;
        return {"LD_PRELOAD=" + options_.nssWrapper, "NSS_WRAPPER_PASSWD=" + (w / "passwd").string(),
                "NSS_WRAPPER_GROUP=" + (w / "group").string()};
    }

    std::string name_;
    SmbdSettings settings_;
    std::vector<SmbUser> users_;
    // Refers to the options held by SmbFront, which must outlive the instance.
    const SmbFrontOptions& options_;
    pid_t pid_ = -1;
    int stdin_ = -1;
};

SmbFront::SmbFront(const Simulator& simulator, std::string sharesRoot, const std::string& stateFolder,
                   SmbFrontOptions options)
    : sharesRoot_(sharesRoot), options_(std::move(options)) {
    if (!Loopback(options_.address))
        throw RaisedError(EINVAL, kSource, "smbd serves only loopback addresses, not " + options_.address);
    if (::geteuid() != 0)
        throw RaisedError(EPERM, kSource,
                          "smbd needs root here: it acts under each user's own uid, which is how the shares tell "
                          "the SMB sessions apart");
    // Uids follow the sorted names, not the order of the options: for BOB and ANN, ANN gets
    // kFirstSmbUid and BOB the next one. A user has the same uid on every server.
    uid_t next = kFirstSmbUid;
    std::vector<std::string> names;
    for (const auto& u : options_.users) names.push_back(u.name);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) uids_[n] = next++;

    char pattern[] = "/tmp/nimbrel-smbd-XXXXXX";
    if (!::mkdtemp(pattern)) throw RaisedError(errno, kSource, "cannot make a work folder for smbd");
    folder_ = pattern;

    int port = options_.firstPort;
    for (ServerEngine* engine : simulator.Servers()) {
        if (!engine->ServesMicrosoft()) continue;
        SmbdSettings s;
        const std::string name = engine->MicrosoftName();
        s.workFolder = folder_ + "/" + name;
        s.address = options_.address;
        // With a first port of 0 each server gets a free port. Otherwise ports count up over the
        // servers that are served: from 4450, the second gets 4451, and skipped servers use up
        // none.
        s.port = options_.firstPort == 0 ? FreeTcpPort(options_.address) : port++;
        s.sysPath = sharesRoot + "/" + name + "/SYS";
        s.adminPath = sharesRoot + "/" + name + "/ADMIN";
        s.group = kFirstSmbUid;
        std::vector<SmbUser> accepted;
        for (const auto& u : options_.users) {
            // A server gets only the users whose password it accepts; being refused by one server
            // is no error here.
            if (!engine->CheckPassword(u.name, u.password)) continue;
            accepted.push_back(u);
            s.users[u.name] = uids_[u.name];
        }
        instances_.push_back(std::make_unique<Instance>(name, s, accepted, options_));
        // The users act under their own uids: the top of the SYS share (its
        // real folder, made here before the mount covers it) lets them make folders.
        const fs::path sys = fs::path(stateFolder) / engine->Name();
        std::error_code ec;
        fs::create_directories(sys, ec);
        fs::permissions(sys, fs::perms::all, ec);
    }
    // Runs after the loop above because it wipes the passwords that loop checks and copies. All
    // servers are asked, including those without an smbd, and a user whom none accepts ends the
    // construction.
    for (auto& u : options_.users) {
        bool known = false;
        for (ServerEngine* engine : simulator.Servers()) known = known || engine->CheckPassword(u.name, u.password);
        if (!known) throw RaisedError(EACCES, kSource, "no server accepts the password given for " + u.name);
        WipeSecret(u.password);  // each instance holds the copies it needs
    }
}

SmbFront::~SmbFront() {
    // The processes must be gone before their work folder is removed. The error code keeps
    // remove_all from throwing out of the destructor.
    Stop();
    for (auto& u : options_.users) WipeSecret(u.password);
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

void SmbFront::Start() {
    // smbd opens the shares under each user's own uid: every folder above them must let others pass.
    for (fs::path p = fs::path(sharesRoot_).parent_path(); !p.empty(); p = p.parent_path()) {
        struct stat st {};
        // On a folder, the execute bit for others is the right to pass through: mode 0711 is
        // enough, 0700 is refused.
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
            throw RaisedError(EACCES, kSource,
                              "smbd cannot reach the shares: " + p.string() + " does not let other users pass");
        // The parent of "/" is "/" itself, so without this the walk would never end.
        if (p == p.parent_path()) break;
    }
    // Every instance is prepared before any starts, so a user that cannot be added stops the run
    // before the first smbd is launched.
    for (auto& i : instances_) i->Prepare();
    for (auto& i : instances_) i->Start();
}

void SmbFront::Stop() {
    for (auto& i : instances_) i->Stop();
}

// Turns uids_ around to find the user behind a uid. No entry is lost, because each name got a
// number of its own.
std::map<uid_t, std::string> SmbFront::SessionUsers() const {
    std::map<uid_t, std::string> users;
    for (const auto& [name, uid] : uids_) users[uid] = name;
    return users;
}

// The path of smbd with symbolic links resolved, or the configured path as it stands when it
// cannot be resolved.
std::string SmbFront::Program() const {
    std::error_code ec;
    fs::path real = fs::canonical(options_.smbd, ec);
    return ec ? options_.smbd : real.string();
}

std::optional<std::string> SmbFront::Control(const std::vector<std::string>& words) {
    if (words.empty() || words[0] != "smbd") return std::nullopt;
    if (words.size() == 1) {
        std::ostringstream out;
        out << "OK " << instances_.size() << " servers\n";
        for (const auto& i : instances_)
            out << i->Name() << " " << options_.address << ":" << i->Port() << " "
                << (i->Pid() > 0 ? "pid=" + std::to_string(i->Pid()) : std::string("stopped")) << "\n";
        return out.str();
    }
    if (words.size() != 3 || (words[1] != "stop" && words[1] != "start")) return "ERROR usage: smbd [stop|start SERVER]\n";
    for (auto& i : instances_) {
        if (Lower(i->Name()) != Lower(words[2])) continue;
        try {
            if (words[1] == "stop") i->Stop();
            else i->Start();
        } catch (const RaisedError& e) {
            // A failed start becomes a reply, so the caller gets the reason as text instead of an
            // exception.
            return "ERROR " + e.Description() + "\n";
        }
        return "OK\n";
    }
    return "ERROR no smbd serves " + words[2] + "\n";
}

}  // namespace nimbrel::sim
