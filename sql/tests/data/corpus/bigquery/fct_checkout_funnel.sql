with events as (
    select * from __ref('stg_ga4__events')
),

steps as (
    select
        session_key,
        min(if(event_name = 'view_item', event_ts, null)) as viewed_at,
        min(if(event_name = 'add_to_cart', event_ts, null)) as added_at,
        min(if(event_name = 'begin_checkout', event_ts, null)) as checkout_at,
        min(if(event_name = 'add_payment_info', event_ts, null)) as payment_at,
        min(if(event_name = 'purchase', event_ts, null)) as purchased_at
    from events
    group by session_key
)

select
    date(viewed_at) as funnel_date,
    array(
        select as struct step_name, step_count
        from unnest([
            struct('view' as step_name, countif(viewed_at is not null) as step_count),
            struct('cart', countif(added_at >= viewed_at)),
            struct('checkout', countif(checkout_at >= added_at)),
            struct('payment', countif(payment_at >= checkout_at)),
            struct('purchase', countif(purchased_at >= payment_at))
        ])
    ) as funnel_steps,
    safe_divide(countif(purchased_at is not null), countif(viewed_at is not null)) as overall_conversion
from steps
where viewed_at is not null
group by 1
