/**
 * The ABA check digit of a bank routing number, as the page tests it before the core does: the
 * digits of the text (anything else dropped) must be nine, with 3·(d1+d4+d7) + 7·(d2+d5+d8) +
 * (d3+d6+d9) a multiple of 10.
 */
export function routingDigits(text: string | null | undefined): string {
  return (text ?? '').replace(/\D/g, '')
}

export function isValidRoutingNumber(text: string | null | undefined): boolean {
  const d = routingDigits(text)
  if (d.length !== 9) return false
  const n = [...d].map(Number)
  const sum = 3 * (n[0] + n[3] + n[6]) + 7 * (n[1] + n[4] + n[7]) + (n[2] + n[5] + n[8])
  return sum % 10 === 0
}
