# Themes and text catalogues, built from the project's own sources.
#
# Each package's resources are staged under ${TN_PKG_RES_STAGE}/<package>/,
# laid out as the package's res/ folder on the device (edje/, locale/...);
# tests copy a package's stage into their host root (pkg/<package>/res/),
# and the resources of the system's own package are installed with it.
set(TN_PKG_RES_STAGE "${CMAKE_BINARY_DIR}/pkg-res" CACHE INTERNAL "Staged package resources")
set(TN_SYSTEM_PACKAGE "com.tunelox.w-tunelox")
find_program(TN_EDJE_CC edje_cc REQUIRED)
find_program(TN_MSGFMT msgfmt REQUIRED)

# The package's stage is one of its resource folders in the manifests; the
# system package's resources are installed under share/tunelox/res.
function(_tn_stage_resources package)
  if(package STREQUAL TN_SYSTEM_PACKAGE)
    tn_package_resources(${package} "${TN_PKG_RES_STAGE}/${package}" INSTALLED ${CMAKE_INSTALL_DATADIR}/tunelox/res)
  else()
    tn_package_resources(${package} "${TN_PKG_RES_STAGE}/${package}")
  endif()
endfunction()

# tn_add_edje(<name> EDC <file.edc> [PACKAGE <package>] [IMAGE_DIR <dir>]
#             [DEPENDS <files>...])
# Compiles <file.edc> (and the .edc files it includes from its folder) with
# edje_cc into <stage>/<package>/edje/<name>.edj. Images are looked up in
# IMAGE_DIR (files made at build time may be listed in DEPENDS). The target
# is tn_edje_<name>.
function(tn_add_edje name)
  cmake_parse_arguments(E "" "EDC;PACKAGE;IMAGE_DIR" "DEPENDS" ${ARGN})
  if(NOT E_PACKAGE)
    set(E_PACKAGE ${TN_SYSTEM_PACKAGE})
  endif()
  get_filename_component(edc "${E_EDC}" ABSOLUTE)
  get_filename_component(edc_dir "${edc}" DIRECTORY)
  set(out "${TN_PKG_RES_STAGE}/${E_PACKAGE}/edje/${name}.edj")
  set(dirs -id "${edc_dir}" -fd "${edc_dir}")
  if(E_IMAGE_DIR)
    list(APPEND dirs -id "${E_IMAGE_DIR}")
  endif()
  file(GLOB includes "${edc_dir}/*.edc")
  # edje_cc starts the toolkit's desktop cache, which makes its folder
  # under the cache home: themes compiled at once in a fresh home race to
  # make it and the losers print a backtrace. Each theme gets a home of
  # its own in the build tree.
  set(home "${CMAKE_CURRENT_BINARY_DIR}/edje-home/${name}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TN_PKG_RES_STAGE}/${E_PACKAGE}/edje" "${home}/.cache"
    # edje_cc is an EFL program: keep it off the session's services.
    # -fastdecomp stores groups and images with LZ4HC, which the programs
    # decode at start several times faster than zlib (lossless either way).
    COMMAND ${CMAKE_COMMAND} -E env ECORE_NO_SYSTEM_MODULES=1 ELM_ENGINE=buffer
            HOME=${home} XDG_CACHE_HOME=${home}/.cache
            ${TN_EDJE_CC} -beta -threads -fastdecomp ${dirs} "${edc}" "${out}"
    DEPENDS "${edc}" ${includes} ${E_DEPENDS}
    COMMENT "Compiling theme ${name}.edj"
    VERBATIM)
  add_custom_target(tn_edje_${name} ALL DEPENDS "${out}")
  _tn_stage_resources(${E_PACKAGE})
  if(E_PACKAGE STREQUAL TN_SYSTEM_PACKAGE)
    install(FILES "${out}" DESTINATION ${CMAKE_INSTALL_DATADIR}/tunelox/res/edje)
  endif()
endfunction()

# tn_add_catalogue(<domain> PO <file.po> [LANG <lang>] [PACKAGE <package>])
# Compiles a gettext catalogue into
# <stage>/<package>/locale/<lang>/LC_MESSAGES/<domain>.mo (target
# tn_mo_<domain>_<lang>).
function(tn_add_catalogue domain)
  cmake_parse_arguments(C "" "PO;LANG;PACKAGE" "" ${ARGN})
  if(NOT C_LANG)
    set(C_LANG en)
  endif()
  if(NOT C_PACKAGE)
    set(C_PACKAGE ${TN_SYSTEM_PACKAGE})
  endif()
  get_filename_component(po "${C_PO}" ABSOLUTE)
  set(dir "${TN_PKG_RES_STAGE}/${C_PACKAGE}/locale/${C_LANG}/LC_MESSAGES")
  add_custom_command(OUTPUT "${dir}/${domain}.mo"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${TN_MSGFMT} --check-format -o "${dir}/${domain}.mo" "${po}"
    DEPENDS "${po}"
    COMMENT "Compiling text domain ${domain} (${C_LANG})"
    VERBATIM)
  add_custom_target(tn_mo_${domain}_${C_LANG} ALL DEPENDS "${dir}/${domain}.mo")
  _tn_stage_resources(${C_PACKAGE})
  if(C_PACKAGE STREQUAL TN_SYSTEM_PACKAGE)
    install(FILES "${dir}/${domain}.mo" DESTINATION ${CMAKE_INSTALL_DATADIR}/tunelox/res/locale/${C_LANG}/LC_MESSAGES)
  endif()
endfunction()
