# What `cmake --install` puts in place for the command line: the program, its man page and
# its bash and zsh completions, where man, bash-completion and zsh look for them.
include(GNUInstallDirs)
install(TARGETS fernhollow-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/fernhollow-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/cli/completion/fernhollow-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME fernhollow-cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/cli/completion/_fernhollow-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
