# Run by cpack on its staging directory: Debian keeps manual pages and the
# changelog compressed, without a timestamp, so that the package is the same
# from one build to the next.
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB pages ${stage}/share/man/man1/*.1)
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND gzip -9nc ${CPACK_QUENDRIX_CHANGELOG}
  OUTPUT_FILE ${stage}/share/doc/quendrix/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
