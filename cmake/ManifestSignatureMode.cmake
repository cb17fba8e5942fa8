# The manifest signature mode a build gets. A publisher's build, with its
# certificates compiled in, fails closed: a network attacker could otherwise
# strip the signature and serve any file. An explicit mode stays as asked.
#
# Included by Settings.cmake; run as a script it prints the mode for the
# values it is given, which is how the tests ask it:
#   cmake -DREQUESTED=<mode or empty> -DCOMPILED_IN_PEM=<file or empty> -P ManifestSignatureMode.cmake
function(orvane_manifest_signature_mode out requested compiled_in_pem)
  if(requested STREQUAL "")
    if(compiled_in_pem)
      set(mode "required")
    else()
      set(mode "optional")
    endif()
  elseif(requested MATCHES "^(required|optional)$")
    set(mode "${requested}")
  else()
    message(FATAL_ERROR "ORVANE_MANIFEST_SIGNATURE: required, optional or empty, not \"${requested}\"")
  endif()
  set(${out} "${mode}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvane_manifest_signature_mode(mode "${REQUESTED}" "${COMPILED_IN_PEM}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${mode}")
endif()
