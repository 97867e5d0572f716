/**
 * The parts of the bill and vendor screens whose commands this build carries. A control whose
 * commands belong to a part of the program not built yet stays hidden instead of asking the core
 * for a command it does not know; switch its entry on in the change that brings those commands.
 */
export interface BillFeatures {
  /** The vendor detail's credits card (`PartyCreditsCard`). */
  vendorCredits: boolean
  /** Printing checks: "Print check", "Record & Print Check" and printing after Pay Bills. */
  checkPrinting: boolean
  /** Voiding a written check ("Void" on a payment row). */
  checkVoiding: boolean
  /** "Make recurring" on the bill detail. */
  makeRecurring: boolean
  /** A bill's attachments and turning a receipt into a bill. */
  attachments: boolean
  /** `get_next_check_number` for the first check number of Pay Bills. */
  nextCheckNumber: boolean
}

export const billFeatures: BillFeatures = {
  vendorCredits: true,
  checkPrinting: true,
  checkVoiding: true,
  makeRecurring: true,
  attachments: true,
  nextCheckNumber: true,
}
