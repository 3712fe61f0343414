#include "module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QFile>

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
constexpr int kMachine = -1;  // any machine: the loader decides
#endif

// True when count bytes at offset lie within size (without overflowing).
bool Within(quint64 size, quint64 offset, quint64 count) { return offset <= size && count <= size - offset; }

// The file is read through copies, never through pointers into it: its
// offsets may be anything, so a structure may start at any byte.
template <typename T>
bool ReadValue(const TReadAt& read, quint64 size, quint64 offset, T& out) {
  return Within(size, offset, sizeof(T)) && read(offset, &out, sizeof(T));
}

template <typename T>
bool ReadArray(const TReadAt& read, quint64 size, quint64 offset, quint64 count, std::vector<T>& out) {
  if (count > size / sizeof(T) || !Within(size, offset, count * sizeof(T))) return false;
  out.resize(size_t(count));
  return count == 0 || read(offset, out.data(), count * sizeof(T));
}

}  // namespace

TModuleFileExports ReadModuleExports(quint64 size, const TReadAt& read) {
  TModuleFileExports result;
  Elf64_Ehdr eh;
  if (!ReadValue(read, size, 0, eh)) return result;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN || (kMachine >= 0 && eh.e_machine != kMachine))
    return result;
  result.Kind = TModuleFileExports::Unknown;

  // The loader maps every loadable segment from the file: one that reaches
  // past the file's end (a file cut short) would fault in the loader.
  std::vector<Elf64_Phdr> segments;
  if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
      !ReadArray(read, size, eh.e_phoff, eh.e_phnum, segments))
    return result;
  for (const Elf64_Phdr& p : segments)
    if (p.p_type == PT_LOAD && !Within(size, p.p_offset, p.p_filesz)) return result;

  std::vector<Elf64_Shdr> sections;
  if (eh.e_shnum == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      !ReadArray(read, size, eh.e_shoff, eh.e_shnum, sections))
    return result;
  for (const Elf64_Shdr& dynsym : sections) {
    if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize != sizeof(Elf64_Sym)) continue;
    if (dynsym.sh_link >= sections.size()) return result;
    const Elf64_Shdr& strtab = sections[dynsym.sh_link];
    std::vector<Elf64_Sym> symbols;
    std::vector<char> names;
    if (!ReadArray(read, size, dynsym.sh_offset, dynsym.sh_size / sizeof(Elf64_Sym), symbols) ||
        !ReadArray(read, size, strtab.sh_offset, strtab.sh_size, names))
      return result;
    for (const Elf64_Sym& sym : symbols) {
      const int type = ELF64_ST_TYPE(sym.st_info), bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_GNU_IFUNC)) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN || sym.st_name >= names.size()) continue;
      const char* name = names.data() + sym.st_name;
      const size_t length = strnlen(name, names.size() - sym.st_name);
      if (length == names.size() - sym.st_name) continue;  // no terminator inside the table
      result.Functions.insert(QByteArray(name, qsizetype(length)));
    }
    result.Kind = TModuleFileExports::Listed;
    return result;
  }
  return result;
}

TModuleFileExports ReadModuleExports(const QByteArray& image) {
  return ReadModuleExports(quint64(image.size()), [&image](quint64 offset, void* out, quint64 count) {
    if (!Within(quint64(image.size()), offset, count)) return false;
    std::memcpy(out, image.constData() + offset, size_t(count));
    return true;
  });
}

TModuleFileExports ReadModuleFileExports(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  // A FIFO named like a module would block the open, a device be read for ever.
  if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closing{fd};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return {};
  return ReadModuleExports(quint64(st.st_size), [fd](quint64 offset, void* out, quint64 count) {
    auto* to = static_cast<char*>(out);
    while (count > 0) {
      const ssize_t n = ::pread(fd, to, size_t(count), off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      // A file cut short while it is read holds fewer bytes than it said.
      if (n <= 0) return false;
      to += n;
      offset += quint64(n);
      count -= quint64(n);
    }
    return true;
  });
}
