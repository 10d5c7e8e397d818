/*
 * Finds the loaded libraries that the program does not reach except through SDL, and asks the
 * kernel to leave their later segments out of forked processes. collect fills a map from base name
 * to needed names and page ranges, and a walk over it from the program's empty name decides what
 * stays. One fork then tries the marking, which is undone unless that child exits with 0. It has
 * to run before SDL is initialised and before the forks that should profit.
 */
#include "fork_trim.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace levelcheck {

namespace {

struct Loaded {
    std::vector<std::string> needed;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> laterSegments;  // page ranges past the first
};

std::string baseName(const char* path) {
    const std::string text = path ? path : "";
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

int collect(dl_phdr_info* info, std::size_t, void* data) {
    auto& loaded = *static_cast<std::map<std::string, Loaded>*>(data);
    Loaded object;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    bool first = true;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
        if (header.p_type != PT_LOAD) continue;
        // The start is rounded down and the end up, as madvise works on whole pages: with
        // 4096-byte pages, address 0x2e10 with a size of 0x300 gives 0x2000 to 0x4000.
        const std::uintptr_t start = (info->dlpi_addr + header.p_vaddr) & ~(page - 1);
        const std::uintptr_t end =
            (info->dlpi_addr + header.p_vaddr + header.p_memsz + page - 1) & ~(page - 1);
        if (!first) object.laterSegments.emplace_back(start, end);
        first = false;
    }
    if (dynamic) {
        // Needed names are offsets into the string table, whose entry may come after them, so the
        // table is looked up in a pass of its own.
        const char* strings = nullptr;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
        for (const ElfW(Dyn)* d = dynamic; strings && d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_NEEDED) object.needed.emplace_back(strings + d->d_un.d_val);
    }
    // The program itself comes first, with an empty name.
    loaded.emplace(loaded.empty() ? std::string() : baseName(info->dlpi_name), std::move(object));
    return 0;
}

bool isSdlItself(const std::string& name) {
    return name.rfind("libSDL2-2.0.so", 0) == 0;
}

void markAll(const std::vector<const Loaded*>& objects, int advice) {
    for (const Loaded* object : objects)
        for (const auto& [start, end] : object->laterSegments)
            ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

}  // namespace

int leaveOutOfForks() {
    using WasInit = std::uint32_t (*)(std::uint32_t);
    const auto wasInit = reinterpret_cast<WasInit>(::dlsym(RTLD_DEFAULT, "SDL_WasInit"));
    if (!wasInit || wasInit(0) != 0) return 0;

    std::map<std::string, Loaded> loaded;
    ::dl_iterate_phdr(collect, &loaded);
    // What the program needs, and what that needs, except through SDL's own list.
    std::set<std::string> kept{""};
    std::vector<std::string> open{""};
    while (!open.empty()) {
        const std::string name = open.back();
        open.pop_back();
        const auto found = loaded.find(name);
        // SDL is kept but its list is not followed: if the program needs libm, and SDL needs libm
        // and libX11, libm stays and libX11 does not.
        if (found == loaded.end() || isSdlItself(name)) continue;
        for (const std::string& needed : found->second.needed)
            if (kept.insert(needed).second) open.push_back(needed);
    }
    std::vector<const Loaded*> leftOut;
    for (const auto& [name, object] : loaded)
        if (!name.empty() && !kept.count(name) && name.rfind("ld-linux", 0) != 0 &&
            name.rfind("linux-vdso", 0) != 0)
            leftOut.push_back(&object);
    markAll(leftOut, MADV_DONTFORK);
    // A library left out that a fork still runs (a fork handler of its own) would break every try.
    const pid_t child = ::fork();
    // _exit skips exit handlers and stdio flushing, so output still buffered in the parent is not
    // written twice.
    if (child == 0) ::_exit(0);
    int status = 0;
    bool clean = child > 0;
    while (clean && ::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) clean = false;
    // A child killed by a signal fails WIFEXITED, and a failed fork has already cleared clean;
    // both end in undoing the marks.
    if (clean && WIFEXITED(status) && WEXITSTATUS(status) == 0) return static_cast<int>(leftOut.size());
    markAll(leftOut, MADV_DOFORK);
    return 0;
}

}  // namespace levelcheck
