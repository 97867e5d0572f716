/**
 * The register screens' print controls: "Print Checks", "Record & Print" and a line's "Print" open
 * the print-checks dialog (`PrintRegisterChecksDialog`, `print_register_checks` with its
 * first-number field and the check output) with what the screens gather (`PrintableCheck`).
 */
export const registerFeatures = {
  checkPrinting: true,
}
