# Where an installed suite keeps its files (GNU install directories). Read
# before the programs' folders, because the programs find their own private
# files relative to themselves: nothing is looked up through the environment.
include(GNUInstallDirs)

# The NetWare calls library is loaded by the programs, never linked, so it
# lives in a private folder rather than on the loader's search path; on a
# multiarch system in the architecture's folder, where private libraries go
# (and where the package needs no ldconfig call).
set(NIMBREL_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/nimbrel)
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(NIMBREL_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/nimbrel)
endif()
set(NIMBREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/nimbrel)

foreach(dir CMAKE_INSTALL_BINDIR NIMBREL_INSTALL_PRIVATE_LIBDIR NIMBREL_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, so that the suite can be relocated")
  endif()
endforeach()

# Relative to the folder of the installed programs; the programs add these to
# their own folder at run time, so the suite works under any prefix.
file(RELATIVE_PATH NIMBREL_PRIVATE_LIBDIR_FROM_BINDIR /${CMAKE_INSTALL_BINDIR} /${NIMBREL_INSTALL_PRIVATE_LIBDIR})
file(RELATIVE_PATH NIMBREL_DATADIR_FROM_BINDIR /${CMAKE_INSTALL_BINDIR} /${NIMBREL_INSTALL_DATADIR})
