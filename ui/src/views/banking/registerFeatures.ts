/**
 * The register screens' controls whose dialog is not in this build. The print-checks dialog
 * (`print_register_checks` with its first-number field and the check output) is its own
 * component; until it is here, "Print Checks", "Record & Print" and a line's "Print" stay hidden.
 * The screens already gather what the dialog is opened with (see `PrintableCheck`).
 */
export const registerFeatures = {
  checkPrinting: false,
}
