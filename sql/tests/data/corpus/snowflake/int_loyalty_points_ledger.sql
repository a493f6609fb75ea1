/* Points earned and burned, one row per ledger movement, with running balances. */
with orders as (
    select * from __ref('fct_orders')
),
members as (
    select * from __ref('stg_loyalty__members')
),
redemptions as (
    select * from __ref('stg_loyalty__redemptions')
),
adjustments as (
    select * from __ref('stg_loyalty__manual_adjustments')
),
tiers as (
    select * from __ref('ref_loyalty_tiers')
),

earned as (
    select
        m.member_id,
        o.created_at as movement_ts,
        'earn' as movement_type,
        o.order_id::varchar as source_id,
        floor(o.net_revenue * coalesce(t.points_per_currency_unit, 1)) as points
    from orders o
    join members m on m.customer_id = o.customer_id
    left join tiers t
        on t.tier_code = m.tier_code
        and o.created_at::date between t.valid_from and coalesce(t.valid_to, '2999-12-31'::date)
    where o.net_revenue > 0
),

burned as (
    select
        member_id,
        redeemed_at as movement_ts,
        'redeem' as movement_type,
        redemption_id::varchar as source_id,
        -points_redeemed as points
    from redemptions
    where status = 'completed'
),

expired as (
    select
        e.member_id,
        dateadd(month, 24, e.movement_ts) as movement_ts,
        'expire' as movement_type,
        e.source_id,
        -e.points as points
    from earned e
    where dateadd(month, 24, e.movement_ts) < current_timestamp()
),

manual as (
    select member_id, created_at, 'adjust', ticket_reference, points_delta
    from adjustments
    where approved_by is not null
),

ledger as (
    select * from earned
    union all select * from burned
    union all select * from expired
    union all select * from manual
)

select
    member_id,
    movement_ts,
    movement_type,
    source_id,
    points,
    sum(points) over (partition by member_id order by movement_ts, source_id rows between unbounded preceding and current row) as balance_after,
    sum(iff(points > 0, points, 0)) over (partition by member_id, year(movement_ts)) as points_earned_in_year,
    greatest(0, sum(points) over (partition by member_id order by movement_ts, source_id rows unbounded preceding)) as display_balance
from ledger
