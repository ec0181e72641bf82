# Installing, and the Debian package scripts/package.sh makes with CPack: the module library
# with its soname, the stand-in host and the database tool, their manual pages, the menu entry
# with its icon, and the package's copyright and changelog. Everything the programs read at run
# time is built into them (profiles and schema scripts as Qt resources) or made in the user's
# data folder (the demo company), so nothing else is installed.
include(GNUInstallDirs)

set(corvane_package_name corvane)
set(corvane_packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(corvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${corvane_package_name})

# The soname carries the major version: a host linked or configured for one major version does
# not load another.
set_target_properties(corvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The package's changelog starts with this version: a package whose changelog says otherwise is
# not made.
file(STRINGS ${corvane_packaging_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${corvane_package_name} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${changelog_top}\": write an entry for "
    "version ${PROJECT_VERSION} above it")
endif()

# Manual pages and the changelog, compressed as Debian keeps them (-n: no name or time in the
# header, so the same text always gives the same file).
set(compressed)
foreach(file corvane-host.1 corvane-db.1 changelog)
  set(gz ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${corvane_packaging_dir}/${file} ${gz}
    DEPENDS ${corvane_packaging_dir}/${file} VERBATIM)
  list(APPEND compressed ${gz})
endforeach()
add_custom_target(corvane_package_docs ALL DEPENDS ${compressed})

# The library a build for tests makes answers the module's questions from a script: it is never
# installed.
if(CORVANE_TEST_HOOKS)
  install(CODE "message(FATAL_ERROR \"This build's libcorvane.so has the test hosts' scripted \"
    \"answers (CORVANE_TEST_HOOKS=ON): install or package a build configured without them, as \"
    \"scripts/package.sh makes\")")
endif()
# The host loads the library by its soname; nothing links against it, so the unversioned
# link is left out.
install(TARGETS corvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(TARGETS corvane-host corvane-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/corvane-host.1.gz
  ${CMAKE_BINARY_DIR}/packaging/corvane-db.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${corvane_packaging_dir}/corvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${corvane_packaging_dir}/corvane.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${corvane_packaging_dir}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${corvane_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${corvane_package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvane maintainers <corvane@tamrix.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "purchase-contract module of the company MIS
The purchase-contract module (收购合同) of the company MIS: a Qt library the MIS
host loads, with the contracts and their goods lines, the approval cycle with
its signatures, search and the printed contract, on SQLite files, PostgreSQL
or SQL Server.

corvane-host stands in for the MIS host: it signs a demo user on and starts
the module; started without a server (as from the menu) it starts on a demo
company of the user's own, made in the user's data folder the first time.
corvane-db creates, fills, upgrades and verifies the module's databases.")
# Qt, SQLite and the PostgreSQL client as the programs link them, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the linker cannot see: Qt's database drivers, which Qt loads by name, the PostgreSQL
# client, which the library loads when it first reaches a server, and the faces the
# contract report prints with (宋体 as AR PL UMing, 隶书 and 仿宋_GB2312 as AR PL UKai, Arial as
# Liberation Sans).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, libpq5, fonts-arphic-uming, \
fonts-arphic-ukai, fonts-liberation2 | fonts-liberation")
# SQL Server is reached through ODBC and FreeTDS.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc, tdsodbc")
# The library's shlibs entry, and the dynamic linker's cache brought up to date by dpkg's
# trigger once the library is unpacked, so that the host finds it by its soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${corvane_packaging_dir}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
