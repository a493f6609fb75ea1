-- Daily balances per wallet and token: one row per day between the first transfer
-- and the last date seen anywhere, filled forward.
with transfers as (
    select
        wallet,
        token,
        toDate(block_ts) as day,
        sumIf(amount, direction = 'in') - sumIf(amount, direction = 'out') as net_amount
    from __ref('stg_chain__token_transfers')
    group by wallet, token, day
),
first_seen as (
    select wallet, token, min(day) as first_day
    from transfers
    group by wallet, token
),
overall_max_date as (
    select max(day) as max_day from transfers
)
select
    f.wallet,
    f.token,
    addDays(f.first_day, day_offset) as day,
    coalesce(t.net_amount, 0) as net_amount
from first_seen f
cross join overall_max_date o
array join range(toUInt32(dateDiff('day', f.first_day, o.max_day) + 1)) as day_offset
left join transfers t
    on t.wallet = f.wallet and t.token = f.token and t.day = addDays(f.first_day, day_offset)
