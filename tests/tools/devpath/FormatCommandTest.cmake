# Runs the devpath tool's format command: the examples, standard input, the
# boot-entry fixture, and the exit status and message of each kind of error.
# Invoked as cmake -DDEVPATH=<tool> -DDATA=<fixture folder> -P this file.

set(failures 0)

# expect(EXIT code OUT regex ERR regex [INPUT text] ARGS ...)
function(expect)
  cmake_parse_arguments(E "" "EXIT;OUT;ERR;INPUT" "ARGS" ${ARGN})
  if(DEFINED E_INPUT)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/format_input.txt "${E_INPUT}")
    set(input INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/format_input.txt)
  else()
    set(input INPUT_FILE /dev/null)
  endif()
  execute_process(COMMAND ${DEVPATH} format ${E_ARGS} ${input}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL E_EXIT OR NOT out MATCHES "${E_OUT}" OR NOT err MATCHES "${E_ERR}")
    message(SEND_ERROR "devpath format ${E_ARGS}\n  exit ${code} (want ${E_EXIT})\n"
                       "  stdout: ${out}  (want ${E_OUT})\n  stderr: ${err}  (want ${E_ERR})")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

expect(EXIT 0 OUT "^Pci\\(0x1F,0x7\\)\n$" ERR "^$" ARGS --node 01010600071f)
expect(EXIT 0 OUT "^PciRoot\\(0x0\\)/Pci\\(0x1F,0x2\\)\n$" ERR "^$"
       ARGS 02010c00d041030a0000000001010600021f7fff0400)
expect(EXIT 0 OUT "^PciRoot\\(0x0\\)/Pci\\(0x1F,0x2\\)\n$" ERR "^$"
       ARGS "02010C00 D041030A 00000000 0101 0600 021F 7FFF 0400")
expect(EXIT 0 OUT "^PciRoot\\(0x0\\)/Ata\\(0x0\\)/VenVt100\\(\\)\n$" ERR "^$"
       ARGS --display-only --shortcuts
       "02010c00d041030a00000000 0301080000000000 030a1400 6560a6df19b4d3119a2d0090273fc14d 7fff0400")
# Standard input: every line is one input; a blank one and one that fails
# print a lone tab, so the output keeps the input's lines.
expect(EXIT 1 OUT "^Pci\\(0x1F,0x7\\)\n\t\n\t\n\n$"
       ERR "^devpath: line 2: a blank line, no device path\ndevpath: line 3: node runs past the end of the input at byte 0\n$"
       INPUT "0101 0600 071F 7FFF0400\n\n0101\n7fff0400\n")
expect(EXIT 0 OUT "^Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\nDescription: Windows Boot Manager\nFilePath\\[0\\]: HD\\(1,GPT,4D9B3C5E-8A21-4F6B-9C3D-2E1F0A9B8C7D,0x800,0x100000\\)/\\\\EFI\\\\Microsoft\\\\Boot\\\\bootmgfw\\.efi\nOptionalData: ASCII text ended by a zero: WINDOWS, then 8 bytes: 01 00 00 00 88 00 00 00\n$"
       ERR "^$"
       ARGS --efivar --load-option --file ${DATA}/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c)
expect(EXIT 1 OUT "^$" ERR "^devpath: no end-of-path node before the end of the input at byte 6\n$"
       ARGS 01010600071f)
expect(EXIT 1 OUT "^$" ERR "node Length below 4 at byte 6\n$" ARGS 01010600071f01010200)
expect(EXIT 1 OUT "^$" ERR "unexpected bytes after the end-of-path node at byte 4\n$"
       ARGS 7fff0400aa)
expect(EXIT 1 OUT "^$" ERR "not a hexadecimal digit 'g' at character 3\n$" ARGS 01g1)
expect(EXIT 1 OUT "^$" ERR "odd number of hexadecimal digits\n$" ARGS 010)
expect(EXIT 1 OUT "^$" ERR "Description not ended by a zero character \\(starts at byte 10\\)\n$"
       ARGS --efivar --load-option 07000000010000000000410042)
expect(EXIT 2 OUT "^$" ERR "^devpath: unknown option --bogus \\(see devpath format --help\\)\n$"
       ARGS --bogus)
expect(EXIT 2 OUT "^$" ERR "exclude each other" ARGS --node --load-option 00)
expect(EXIT 0 OUT "^usage: devpath format" ERR "^$" ARGS --help)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} devpath format case(s) failed")
endif()
