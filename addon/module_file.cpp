#include "module_file.h"

#include <elf.h>

#include <cstring>

#include <QFile>

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
constexpr int kMachine = -1;  // any machine: the loader decides
#endif

// A bounds-checked view of the mapped file.
struct TImage {
  const uchar* Data;
  quint64 Size;
  template <typename T>
  const T* At(quint64 offset, quint64 count = 1) const {
    if (offset > Size || count > (Size - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(Data + offset);
  }
};

}  // namespace

TModuleFileExports ReadModuleFileExports(const QString& path) {
  TModuleFileExports result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < qint64(sizeof(Elf64_Ehdr))) return result;
  const uchar* mapped = file.map(0, file.size());
  if (!mapped) return result;
  const TImage image{mapped, quint64(file.size())};

  const auto* eh = image.At<Elf64_Ehdr>(0);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_ident[EI_DATA] != ELFDATA2LSB || eh->e_type != ET_DYN || (kMachine >= 0 && eh->e_machine != kMachine))
    return result;
  result.Kind = TModuleFileExports::Unknown;
  if (eh->e_shnum == 0 || eh->e_shentsize != sizeof(Elf64_Shdr)) return result;
  const auto* sections = image.At<Elf64_Shdr>(eh->e_shoff, eh->e_shnum);
  if (!sections) return result;

  for (int i = 0; i < eh->e_shnum; ++i) {
    const Elf64_Shdr& dynsym = sections[i];
    if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize != sizeof(Elf64_Sym)) continue;
    if (dynsym.sh_link >= eh->e_shnum) return result;
    const Elf64_Shdr& strtab = sections[dynsym.sh_link];
    const auto* symbols = image.At<Elf64_Sym>(dynsym.sh_offset, dynsym.sh_size / sizeof(Elf64_Sym));
    const auto* names = image.At<char>(strtab.sh_offset, strtab.sh_size);
    if (!symbols || !names) return result;
    for (quint64 s = 0; s < dynsym.sh_size / sizeof(Elf64_Sym); ++s) {
      const Elf64_Sym& sym = symbols[s];
      const int type = ELF64_ST_TYPE(sym.st_info), bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_GNU_IFUNC)) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN || sym.st_name >= strtab.sh_size) continue;
      const char* name = names + sym.st_name;
      const size_t length = strnlen(name, strtab.sh_size - sym.st_name);
      if (length == strtab.sh_size - sym.st_name) continue;  // no terminator inside the table
      result.Functions.insert(QByteArray(name, qsizetype(length)));
    }
    result.Kind = TModuleFileExports::Listed;
    return result;
  }
  return result;
}
