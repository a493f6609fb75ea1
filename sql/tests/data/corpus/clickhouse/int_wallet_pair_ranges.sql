-- Ranges per wallet pair, from arrays of (lower, upper, weight) tuples.
with pair_arrays as (
    select
        wallet_a,
        wallet_b,
        groupArray((toUInt64(block_lo), toUInt64(block_hi), weight)) as spans
    from __ref('stg_chain__trust_edges')
    group by wallet_a, wallet_b
)
select
    wallet_a,
    wallet_b,
    arrayMap(s -> (s.1, s.2), spans) as bounds,
    arraySum(arrayMap(s -> s.3, spans)) as total_weight,
    arraySort(x -> x.1, spans)[1].2 as first_upper,
    tupleElement(spans[1], 3) as first_weight,
    (wallet_a, wallet_b).1 as first_wallet
from pair_arrays
where length(spans) > 0 and spans[1].3 > 0
