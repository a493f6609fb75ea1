with sessions as (
    select * from __ref('int_web_sessions')
),
conversions as (
    select * from __ref('fct_orders')
),

touches as (
    select
        c.order_id,
        c.net_paid_amount,
        s.session_id,
        s.channel_grouping,
        s.session_start,
        row_number() over (partition by c.order_id order by s.session_start) as touch_number,
        count(*) over (partition by c.order_id) as total_touches
    from conversions c
    join sessions s
        on s.user_id = c.customer_id
        and s.session_start between dateadd(day, -30, c.created_at) and c.created_at
),

weighted as (
    select
        *,
        case
            when total_touches = 1 then 1.0
            when total_touches = 2 then 0.5
            when touch_number = 1 or touch_number = total_touches then 0.4
            else 0.2 / (total_touches - 2)
        end as position_weight,
        1.0 / total_touches as linear_weight,
        iff(touch_number = 1, 1, 0) as first_touch_weight,
        iff(touch_number = total_touches, 1, 0) as last_touch_weight
    from touches
)

select
    channel_grouping,
    date_trunc('week', session_start) as week_start,
    sum(net_paid_amount * position_weight) as position_based_revenue,
    sum(net_paid_amount * linear_weight) as linear_revenue,
    sum(net_paid_amount * first_touch_weight) as first_touch_revenue,
    sum(net_paid_amount * last_touch_weight) as last_touch_revenue,
    ratio_to_report(sum(net_paid_amount * linear_weight)) over (partition by date_trunc('week', session_start)) as linear_share,
    array_agg(distinct order_id) within group (order by order_id) as contributing_orders
from weighted
group by 1, 2
